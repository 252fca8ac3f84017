# Reads the thread-start guard's records ("<source>\t<test>\t<started in the test>\t<started before
# the first test>" per test and run) and prints, sorted and under the tree's root, the sources none
# of whose tests started a thread and whose program's environment started none (the third argument,
# the build folder, gives the programs listed whole, whose sources are left out). Sources outside the
# tree's Tests/ folders and tests whose source is unknown are reported on stderr, never listed.
import collections, os, sys
root = os.path.realpath(sys.argv[1]) + '/'
starts = collections.defaultdict(int); tests = collections.defaultdict(set); unknown = set()
for line in open(sys.argv[2]):
    parts = line.rstrip('\n').split('\t')
    if len(parts) != 4:
        continue
    source, test, started, before = parts[0], parts[1], int(parts[2]), int(parts[3])
    # The compiler names a source as its command line or include did: absolute, or relative to the
    # build folder (../../Runtime/...).
    if source.startswith('/'):
        rel = os.path.realpath(source)[len(root):] if os.path.realpath(source).startswith(root) else None
    else:
        rel = source
        while rel.startswith('../') or rel.startswith('./'):
            rel = rel[rel.index('/') + 1:]
    if not rel or not os.path.isfile(root + rel) or '/Tests/' not in '/' + rel or not rel.endswith('.cpp'):
        unknown.add(source)
        continue
    tests[rel].add(test)
    starts[rel] += started + before
# Left out: the end-to-end tests directly in Tests/ (their program runs the player and stays whole)
# and the programs that the build lists whole (their folders in the guard's generated list).
whole = []
generated = os.path.join(sys.argv[3], 'SingleThreadedGuard', 'SingleThreadedTestSources.inc') if len(sys.argv) > 3 else ''
if generated and os.path.isfile(generated):
    for line in open(generated):
        if 'ENGINE_SINGLE_THREADED_TEST_PROGRAMS' in line:
            whole.append(line.split('"')[1])
def listable(s):
    return not s.startswith('Tests/') and not any(s.startswith(w) for w in whole)
listed = [s for s in tests if starts[s] == 0 and listable(s)]
# A source that sets up its program's test environment is left in while any other source of the
# program stays: the ThreadSanitizer build would run those without the environment they need.
def program(s):
    return '/'.join(s.split('/')[:2])
def sets_up_environment(s):
    return 'AddGlobalTestEnvironment' in open(root + s, errors='replace').read()
kept = {program(s) for s in tests if s not in set(listed)}
listed = sorted(s for s in listed if not (program(s) in kept and sets_up_environment(s)))
for s in listed:
    print(s)
print(f'{len(listed)} of {len(tests)} sources start no thread; '
      f'{sum(len(tests[s]) for s in listed)} of {sum(len(t) for t in tests.values())} tests', file=sys.stderr)
if unknown:
    print('not listable (no test source under the tree):', ' '.join(sorted(unknown)), file=sys.stderr)
