#!/usr/bin/env python3
"""Checks that every quoted include follows a declared link.

Usage: check_layers.py <target manifest> <repository root>

The manifest is the one CMake writes into the build tree (tavix_targets.txt):
tab-separated lines "target <name> <type> <source folder> <in-all>",
"source <name> <file>", "link <name> <linked target>", "qt <name> <Qt
module target> <public|private>" (a link to a Qt module, public when it
reaches the target's own users), "display-free <name>" (a library that must
not see a display toolkit) and "left-out <folder>" (a folder this
configuration does not configure, such as tests/ in a tree without tests),
paths relative to the repository.

Rules:
- A file in the source folder of a library belongs to that library, headers
  included, unless it is a source of an executable there (bench/, tools/ and
  fuzz/ hold both); a source of an executable is checked against that
  executable's links.
- An include of a header in another library's folder needs that library among
  the direct links of the including target, so a library that includes a
  header of a higher layer (or of tests/, bench/, tools/, fuzz/) shows as an
  undeclared link.
- Headers in folders without a library (test fixtures) are checked as part of
  every executable that includes them, following their quoted includes; a
  library may not include them at all.
- A quoted include that names no file of the repository is an error.
- A .cpp file that no target compiles is an error, unless it lies in a
  left-out folder: those files cannot be checked in this tree, and the
  summary says how many were left unchecked.
- A display-free library links no Qt module but Qt Core, and none of the
  libraries it links, directly or through others, hands a Qt module other
  than Core on to its users (a public link): so neither its own files nor
  the headers it includes can reach a widget or the GUI toolkit.

Prints one line per violation and exits 1 when there is any; otherwise prints
one summary line and exits 0. Exits 2 when the manifest cannot be read.
"""

import os
import re
import subprocess
import sys

LIBRARY_TYPES = {"STATIC_LIBRARY", "SHARED_LIBRARY", "MODULE_LIBRARY", "OBJECT_LIBRARY",
                 "INTERFACE_LIBRARY"}
SOURCE_SUFFIXES = (".cpp", ".h")
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


class Target:
    def __init__(self, name, kind, folder, inAll):
        self.name = name
        self.kind = kind
        self.folder = folder
        self.inAll = inAll
        self.sources = []
        self.links = set()
        self.qtLinks = {}  # Qt module target -> True when linked publicly
        self.displayFree = False

    @property
    def isLibrary(self):
        return self.kind in LIBRARY_TYPES


def readManifest(path):
    """Returns the targets of the manifest by name and the left-out folders;
    raises ValueError when a line does not parse."""
    targets = {}
    leftOut = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if fields[0] == "target" and len(fields) >= 4:
                inAll = len(fields) < 5 or fields[4] != "excluded"
                targets[fields[1]] = Target(fields[1], fields[2], normFolder(fields[3]), inAll)
            elif fields[0] in ("source", "link") and len(fields) == 3 and fields[1] in targets:
                if fields[0] == "source":
                    targets[fields[1]].sources.append(os.path.normpath(fields[2]))
                else:
                    targets[fields[1]].links.add(fields[2])
            elif fields[0] == "qt" and len(fields) == 4 and fields[1] in targets and \
                    fields[3] in ("public", "private"):
                targets[fields[1]].qtLinks[fields[2]] = fields[3] == "public"
            elif fields[0] == "display-free" and len(fields) == 2 and fields[1] in targets:
                targets[fields[1]].displayFree = True
            elif fields[0] == "left-out" and len(fields) == 2:
                leftOut.append(normFolder(fields[1]))
            else:
                raise ValueError("%s:%d: cannot read %r" % (path, number, line))
    return targets, leftOut


def normFolder(folder):
    folder = os.path.normpath(folder)
    return "" if folder == "." else folder


def trackedFiles(root):
    """The .cpp and .h files of the checkout: git's list when the root is a
    git checkout, else a walk that skips hidden folders and build trees."""
    if os.path.exists(os.path.join(root, ".git")):
        try:
            out = subprocess.run(["git", "-C", root, "ls-files", "-z", "--"] +
                                 ["*" + s for s in SOURCE_SUFFIXES],
                                 capture_output=True, check=True).stdout
            return sorted(p for p in out.decode("utf-8").split("\0") if p)
        except (OSError, subprocess.CalledProcessError):
            pass
    files = []
    for folder, subfolders, names in os.walk(root):
        subfolders[:] = sorted(
            d for d in subfolders if not d.startswith(".") and d != "build" and
            not os.path.exists(os.path.join(folder, d, "CMakeCache.txt")))
        for name in names:
            if name.endswith(SOURCE_SUFFIXES):
                files.append(os.path.relpath(os.path.join(folder, name), root))
    return sorted(files)


def isQtCore(module):
    return module.split("::")[-1] == "Core"


def inFolder(path, folder):
    return folder == "" or path == folder or path.startswith(folder + os.sep)


class Checker:
    def __init__(self, targets, root, leftOut=()):
        self.targets = targets
        self.leftOut = list(leftOut)
        self.root = root
        self.problems = []
        self.includeCache = {}
        # The library of each folder that is a library's source folder.
        self.libraryOf = {}
        for t in targets.values():
            if t.isLibrary:
                if t.folder in self.libraryOf:
                    self.problems.append(
                        "%s: source folder of both %s and %s; its headers have no single owner" %
                        (t.folder or ".", self.libraryOf[t.folder].name, t.name))
                else:
                    self.libraryOf[t.folder] = t
        # The targets that compile each file.
        self.compiledBy = {}
        for t in targets.values():
            for s in t.sources:
                self.compiledBy.setdefault(s, []).append(t)

    def includes(self, path):
        """The quoted includes of a repository file as (line, text, resolved
        path or None when no file of that name exists)."""
        if path not in self.includeCache:
            found = []
            with open(os.path.join(self.root, path), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE_RE.match(line)
                    if m:
                        found.append((number, m.group(1), self.resolve(path, m.group(1))))
            self.includeCache[path] = found
        return self.includeCache[path]

    def resolve(self, fromPath, name):
        # The compiler looks beside the including file first, then in the
        # repository root (the one include folder).
        for base in (os.path.dirname(fromPath), ""):
            candidate = os.path.normpath(os.path.join(base, name))
            if not candidate.startswith("..") and os.path.isfile(
                    os.path.join(self.root, candidate)):
                return candidate
        return None

    def ownerOf(self, path):
        """The library a file belongs to, or None."""
        return self.libraryOf.get(normFolder(os.path.dirname(path)))

    def unitsOf(self, path):
        """The targets a file is checked as part of: the executables that
        compile it, else the library of its folder (or that compiles it)."""
        compilers = self.compiledBy.get(path, [])
        owner = self.ownerOf(path)
        if not compilers and owner is not None:
            return [owner]
        return compilers

    def check(self, path, target, seen):
        """Checks the includes of one file as part of one target, following
        headers of folders without a library."""
        seen.add(path)
        for number, name, header in self.includes(path):
            where = "%s:%d" % (path, number)
            if header is None:
                self.problems.append("%s: includes %s, which does not exist" % (where, name))
                continue
            owner = self.ownerOf(header)
            if owner is None:
                if target.isLibrary:
                    self.problems.append(
                        "%s: includes %s, which belongs to no library; library %s may "
                        "include only library headers" % (where, header, target.name))
                elif header not in seen:
                    self.check(header, target, seen)
            elif owner is not target and owner.name not in target.links:
                self.problems.append("%s: includes %s of library %s, which %s does not declare" %
                                     (where, header, owner.name, target.name))

    def checkDisplayFree(self):
        """A display-free library sees Qt Core at most: its own Qt links and
        the public Qt links of every library it reaches through links."""
        for t in self.targets.values():
            if not t.displayFree:
                continue
            for module in sorted(t.qtLinks):
                if not isQtCore(module):
                    self.problems.append("%s: display-free library links %s" % (t.name, module))
            seen = {t.name}
            queue = sorted(t.links)
            while queue:
                name = queue.pop(0)
                if name in seen or name not in self.targets:
                    continue
                seen.add(name)
                reached = self.targets[name]
                for module, public in sorted(reached.qtLinks.items()):
                    if public and not isQtCore(module):
                        self.problems.append(
                            "%s: display-free library reaches %s through %s" %
                            (t.name, module, name))
                queue.extend(sorted(reached.links))

    def run(self, files):
        checked = 0
        unbuilt = []
        self.leftUnchecked = 0
        reached = set()
        for path in files:
            units = self.unitsOf(path)
            if not units:
                if any(inFolder(path, f) for f in self.leftOut):
                    self.leftUnchecked += 1
                elif path.endswith(".cpp"):
                    unbuilt.append(path)
                continue
            checked += 1
            for target in units:
                seen = set()
                self.check(path, target, seen)
                reached |= seen
        for path in unbuilt:
            self.problems.append("%s: compiled by no target, so its includes are unchecked" % path)
        # Fixture headers that no target includes are not checked at all.
        loose = [
            p for p in files if p.endswith(".h") and not self.unitsOf(p) and p not in reached and
            not any(inFolder(p, f) for f in self.leftOut)
        ]
        return checked, len(reached - set(f for f in files if self.unitsOf(f))), loose


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: check_layers.py <target manifest> <repository root>\n")
        return 2
    manifest, root = argv[1], argv[2]
    try:
        targets, leftOut = readManifest(manifest)
    except (OSError, ValueError) as e:
        sys.stderr.write("check_layers.py: %s\n" % e)
        return 2
    checker = Checker(targets, root, leftOut)
    files = trackedFiles(root)
    checked, fixtures, loose = checker.run(files)
    checker.checkDisplayFree()
    for line in sorted(set(checker.problems)):
        print(line)
    if checker.problems:
        return 1
    libraries = sum(1 for t in targets.values() if t.isLibrary)
    executables = sum(1 for t in targets.values() if t.kind == "EXECUTABLE")
    summary = ("check_layers: the quoted includes of %d files follow the declared links of %d "
               "libraries and %d executables (%d fixture headers checked through their includers" %
               (checked, libraries, executables, fixtures))
    outside = [t for t in targets.values() if not t.inAll]
    if outside:
        summary += "; %d of the targets, in %s, are defined but not built in this configuration" % (
            len(outside), ", ".join(sorted(set(t.folder or "." for t in outside))))
    if checker.leftUnchecked:
        summary += "; %d files in %s, which this configuration leaves out, unchecked" % (
            checker.leftUnchecked, ", ".join(sorted(checker.leftOut)))
    if loose:
        summary += "; %d included by no target and unchecked: %s" % (len(loose), " ".join(loose))
    print(summary + ")")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
