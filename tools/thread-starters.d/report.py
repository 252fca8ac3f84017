# Per test program labelled threads: how many of its tests start more threads than its test
# environment does (counted in each test's own process), the sources they are in, and their time.
# A program's environment count is the fewest threads any of its run tests started, so a filtered
# run whose tests all start threads reports none of them.
# Arguments: the tree's root and the folder that tools/thread-starters filled.
import json, re, sys, os, collections, xml.etree.ElementTree as ET
root = sys.argv[1]; work = sys.argv[2]
info = json.load(open(os.path.join(work, 'tests.json')))
prog_of = {}; filt_of = {}
for t in info['tests']:
    cmd = t.get('command') or []
    if not cmd: continue
    exe = os.path.basename(cmd[0])
    f = next((a[15:] for a in cmd if a.startswith('--gtest_filter=')), None)
    prog_of[t['name']] = exe; filt_of[t['name']] = f
labels = {t['name']: sum([p['value'] for p in t.get('properties', []) if p['name']=='LABELS'], []) for t in info['tests']}
times = {}
for tc in ET.parse(os.path.join(work, 'junit.xml')).getroot().iter('testcase'):
    times[tc.get('name')] = float(tc.get('time') or 0)
starters = collections.defaultdict(set); libs = collections.defaultdict(set)
counts = collections.defaultdict(dict)
for line in open(os.path.join(work, 'threads.log')):
    if line.startswith('COUNT'):
        _, exe, f, c = line.rstrip('\n').split('\t'); counts[os.path.basename(exe)][f] = int(c); continue
    exe, f, lib, sym = line.rstrip('\n').split('\t')[:4]
    starters[os.path.basename(exe)].add(f); libs[(os.path.basename(exe), f)].add(os.path.basename(lib)+':'+sym)
# test -> source file per program (TEST*, TYPED_TEST*, by suite and name)
pat = re.compile(r'^\s*(?:TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\s*\(\s*(\w+)\s*,\s*(\w+)\s*\)', re.M)
src_of = {}
for d, _, files in os.walk(root):
    if '/build' in d or '/.git' in d: continue
    if not re.search(r'/Tests($|/)', d): continue
    for fn in files:
        if fn.endswith('.cpp'):
            p = os.path.join(d, fn)
            for m in pat.finditer(open(p, errors='replace').read()):
                src_of.setdefault((m.group(1), m.group(2)), os.path.relpath(p, root))
def key(f):
    parts = f.split('.')
    suite = parts[0].split('/')[-1] if '/' in parts[0] else parts[0]
    name = parts[1].split('/')[0] if len(parts) > 1 else ''
    return (suite, name)
per = collections.defaultdict(lambda: dict(n=0, thr=0, t=0.0, tt=0.0, src=set(), tsrc=set(), libs=collections.Counter(), threads_label=False))
for name, exe in prog_of.items():
    if name not in times: continue
    f = filt_of[name]; r = per[exe]
    if 'threads' in labels.get(name, []): r['threads_label'] = True
    s = src_of.get(key(f)) if f else None
    r['n'] += 1; r['t'] += times.get(name, 0)
    if s: r['src'].add(s)
    base = min(counts[exe].values()) if counts[exe] else 0
    r['base'] = base
    if counts[exe].get(f, 10**6) > base:
        r['thr'] += 1; r['tt'] += times.get(name, 0)
        if s: r['tsrc'].add(s)
        for l in libs[(exe, f)]: r['libs'][l] += 1
tot = collections.Counter()
print('program | tests | thread-starting tests | sources | sources with thread-starting tests | dev time s | thread-starting time s | libraries whose threads its tests start (tests)')
for exe, r in sorted(per.items(), key=lambda kv: -kv[1]['t']):
    if not r['threads_label']: continue
    top = ', '.join(f'{l} ({c})' for l, c in r['libs'].most_common(3))
    print(f"{exe} | base {r['base']} | {r['n']} | {r['thr']} | {len(r['src'])} | {len(r['tsrc'])} | {r['t']:.1f} | {r['tt']:.1f} | {top}")
    for k in ('n', 'thr', 't', 'tt'): tot[k] += r[k]
    tot['src'] += len(r['src']); tot['tsrc'] += len(r['tsrc'])
print('TOTAL', dict(tot))
unmapped = [n for n, e in prog_of.items() if n in times and filt_of[n] and not src_of.get(key(filt_of[n]))]
print('unmapped tests:', len(unmapped), unmapped[:5])
