#!/usr/bin/env python3
"""Scores the output of topic_quality against the judgements table.

    topic_quality_score.py OUTPUT [--judgements FILE] [--seeds PREFIX]
                           [--unjudged FILE]

OUTPUT holds lines "generality<TAB>seed<TAB>word word ..." (topic_quality).
The judgements table (default topic_judgements.tsv beside this script) holds
lines "seed<TAB>word<TAB>judgement", judgement one of on (a word a student
writing that text would plausibly want next), loose (related to the topic
but not a word the text would want) or noise; a judgement belongs to its
seed, so a word that comes back for that seed keeps it.

For each generality: precision@10 = on-topic words / (10 x seeds) and
noise@10 = noise words / (10 x seeds), so a seed with fewer than ten words
counts its missing words as neither; the seeds without any on-topic word
and those with eight or more noise words. Words not judged yet are listed
(and, with --unjudged, appended to FILE as "seed<TAB>word<TAB>?" lines to
fill in); they count as neither until judged.
"""
import argparse
import collections
import os
import sys

TOP = 10
KINDS = ("on", "loose", "noise")


def read_judgements(path):
    table = {}
    if not os.path.exists(path):
        return table
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#") or line.startswith("seed\t"):
                continue
            parts = line.split("\t")
            if len(parts) != 3 or parts[2] not in KINDS + ("?",):
                sys.exit("%s:%d: expected seed<TAB>word<TAB>on|loose|noise" % (path, n))
            if parts[2] != "?":
                table[(parts[0], parts[1])] = parts[2]
    return table


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("output")
    ap.add_argument("--judgements", default=os.path.join(here, "topic_judgements.tsv"))
    ap.add_argument("--seeds", default="", help="only seeds whose id starts with this")
    ap.add_argument("--unjudged", help="append the words not judged yet to this file")
    args = ap.parse_args()
    table = read_judgements(args.judgements)
    runs = collections.OrderedDict()
    with open(args.output, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            parts = line.rstrip("\n").split("\t")
            level, seed = parts[0], parts[1]
            if not seed.startswith(args.seeds):
                continue
            words = parts[2].split() if len(parts) > 2 else []
            runs.setdefault(level, []).append((seed, words[:TOP]))
    missing = []
    for level, seeds in runs.items():
        counts = collections.Counter()
        no_on, noisy = [], []
        for seed, words in seeds:
            kinds = collections.Counter()
            for w in words:
                kind = table.get((seed, w))
                if kind is None:
                    if (seed, w) not in missing:
                        missing.append((seed, w))
                    kind = "unjudged"
                kinds[kind] += 1
            counts.update(kinds)
            if kinds["on"] == 0:
                no_on.append(seed)
            if kinds["noise"] >= 8:
                noisy.append(seed)
        slots = TOP * len(seeds)
        print("generality %s: %d seeds, precision@10 %.3f (%d/%d), noise@10 %.3f (%d), "
              "loose %d, unjudged %d; no on-topic word: %s; 8+ noise words: %s"
              % (level, len(seeds), counts["on"] / slots, counts["on"], slots,
                 counts["noise"] / slots, counts["noise"], counts["loose"],
                 counts["unjudged"], " ".join(no_on) or "none", " ".join(noisy) or "none"))
    if missing:
        print("not judged: %d" % len(missing))
        for seed, w in missing:
            print("  %s\t%s" % (seed, w))
        if args.unjudged:
            with open(args.unjudged, "a", encoding="utf-8") as f:
                for seed, w in missing:
                    f.write("%s\t%s\t?\n" % (seed, w))


if __name__ == "__main__":
    main()
