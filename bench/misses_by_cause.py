#!/usr/bin/env python3
"""Sorts the keys that prediction_bench --misses FILE lists by their cause.

Each line of FILE is one word that was not chosen at its first keystroke
(bench/README.md). Every keystroke at which the word was missed costs one
key more than choosing it at once; this script puts each such key under
one cause and prints the causes with their keys, most first:

  not in the vocabulary   the word is in no dictionary (split into numbers,
                          possessives, hyphenated words, capitalised words
                          and the rest); every key it costs counts here
  empty list              nothing was shown before the first letter: at a
                          sentence start, after a comma or a quotation
                          mark, or after a word without followers
  next words miss it      before the first letter only next words are
                          shown, and the word was not among them
  next words first        after a letter, next words took the places above
                          the word (it ranked 6 to 20, or lower)
  filler words first      filler words took places above it
  base frequency          completions ranked above it by frequency

Usage: misses_by_cause.py FILE [N]   (N: also print N examples per cause)
"""
import collections
import random
import sys

# The filler words of the generated data (tools/EngVocab.cpp).
FILLERS = set(
    "a an the this that these those and or but so if as than because of to in "
    "on at by for with from into about up out be am is are was were been have "
    "has had do does did not i you he she it we they me him her us them my "
    "your his its our their".split())


def unknown_cause(word):
    if any(c.isdigit() for c in word):
        return "not in the vocabulary: number"
    if "'" in word:
        return "not in the vocabulary: possessive or contraction"
    if "-" in word:
        return "not in the vocabulary: hyphenated"
    if word[:1].isupper():
        return "not in the vocabulary: capitalised (names)"
    return "not in the vocabulary: other"


def key_cause(word, before, prefix, rank, shown):
    if prefix == "":
        if shown:
            return "next words before the first letter miss it"
        text = before.rstrip(" ")
        if text == "" or text[-1] in ".?!":
            return "empty list: sentence or sample start"
        if before.endswith(" ") and text[-1].isalpha():
            return "empty list: the previous word has no followers"
        return "empty list: after a comma, quotation mark or other sign"
    next_words = [s for s in shown if s.endswith("*")]
    fillers = [s for s in shown if not s.endswith("*") and s.lower() in FILLERS]
    if next_words:
        place = "ranked 6 to 20" if rank > 5 else "not among the first 20"
        return "next words first (%s shown), %s" % (
            "all 5" if len(next_words) == 5 else "some", place)
    if fillers and word.lower() not in FILLERS:
        return "filler words first"
    if rank > 5:
        return "base frequency: ranked 6 to 20"
    return "base frequency: not among the first 20"


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    keys = collections.Counter()
    examples = collections.defaultdict(list)
    total = 0
    with open(sys.argv[1], encoding="utf-8", errors="replace") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 7:
                continue
            _, word, lost, _, known, before, states = fields[:7]
            total += int(lost)
            if known == "0":
                cause = unknown_cause(word)
                keys[cause] += int(lost)
                examples[cause].append(word)
                continue
            for state in states.split(" | "):
                prefix, rank, shown = state.split("~", 2)
                shown = [s for s in shown.split(",") if s]
                cause = key_cause(word, before, prefix, int(rank), shown)
                keys[cause] += 1
                examples[cause].append("%s|%s|%s|%s" % (word, prefix, before[-20:],
                                                       ",".join(shown)))
    print("keys beyond one per word: %d" % total)
    for cause, n in keys.most_common():
        print("%7d %5.1f %%  %s" % (n, 100.0 * n / max(total, 1), cause))
    if len(sys.argv) > 2:
        random.seed(1)
        for cause, _ in keys.most_common():
            print("== " + cause)
            picked = random.sample(examples[cause], min(int(sys.argv[2]), len(examples[cause])))
            print("\n".join(picked))


if __name__ == "__main__":
    main()
