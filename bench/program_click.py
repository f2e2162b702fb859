#!/usr/bin/env python3
"""Clicks in the real program from outside, through XTest (no xdotool process inside the timing), and
prints, per click, the time from the button press to the first change of the screen at a watched spot
(a selection outline appearing or going). Run it on a virtual display:

    xvfb-run -a -s "-screen 0 1600x1000x24" bench/program_click.py LATTIX_LOFT DOCUMENT WORK "X,Y[,WX,WY];..."
        [--rounds N] [--shots DIR] [--perf FILE]

Each point is clicked in turn (screen points); the spot watched is the strip just above WX,WY (a node's
title bar edge), by default the point itself. For the compositions of bench/compositions/generate.py at
the default window place: placed 10000 "625,341;835,341;625,453;835,453;625,565;835,565" (node titles),
chain 10000 "465,229;1000,800,465,229" (the pile's top node, then empty space). A click that changes
nothing prints None. --perf records the program with perf meanwhile. WORK is emptied first.
"""
import sys, time, shutil, os, ctypes, subprocess, argparse
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'Editor', 'App', 'tests'))
import lattix_loft_drive as d

p = argparse.ArgumentParser()
p.add_argument('program'); p.add_argument('document'); p.add_argument('work')
p.add_argument('points', nargs='?', default='')
p.add_argument('--perf'); p.add_argument('--shots', default=None)
p.add_argument('--rounds', type=int, default=1)
a = p.parse_args()

x11 = ctypes.CDLL("libX11.so.6"); xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p; x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong; x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.POINTER(d._XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XDestroyImage = None
x11.XFlush.argtypes = [ctypes.c_void_p]; x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
x11.XFree.argtypes = [ctypes.c_void_p]

def region(dpy, x, y, w, h):
    img = x11.XGetImage(dpy, x11.XDefaultRootWindow(dpy), x, y, w, h, 0xFFFFFFFF, 2)
    data = ctypes.string_at(img.contents.data, img.contents.bytes_per_line * h)
    return data

shutil.rmtree(a.work, ignore_errors=True); os.makedirs(a.work)
# A home of its own: the run neither reads nor writes the user's files.
for variable, folder in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                         ("XDG_CACHE_HOME", "cache")):
    os.environ[variable] = os.path.join(a.work, folder)
    os.makedirs(os.environ[variable])
s = d.Session(a.program, a.work, a.shots or a.work,
              os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'examples'))
s.name = 'click'
perf = None
try:
    s.start_window_manager()
    t = time.monotonic()
    proc = s.start_program(a.document)
    w = s.window(os.path.basename(a.document.rstrip("/")), 120)
    print('window after %.1f s' % (time.monotonic() - t))
    s.settle(4); s.key('Escape'); s.settle(2)
    print('geometry', s.geometry(w))
    s.shot('before')
    if not a.points:
        sys.exit(0)
    pts = []
    for q in a.points.split(';'):
        v = list(map(int, q.split(',')))
        pts.append((v[0], v[1], v[2] if len(v) > 2 else v[0], v[3] if len(v) > 2 else v[1]))
    dpy = x11.XOpenDisplay(None); shots_dpy = x11.XOpenDisplay(None)
    if a.perf:
        perf = subprocess.Popen(['perf', 'record', '-F', '4000', '--call-graph', 'dwarf,32768', '-p', str(proc.pid), '-o', a.perf],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(2)
    results = []
    for r in range(a.rounds):
        for (cx, cy, wx, wy) in pts:
            xtst.XTestFakeMotionEvent(dpy, 0, cx, cy, 0); x11.XSync(dpy, 0)
            time.sleep(0.4)
            area = (wx - 40, wy - 14, 150, 8)
            before = region(shots_dpy, *area)
            t0 = time.monotonic()
            xtst.XTestFakeButtonEvent(dpy, 1, 1, 0); x11.XSync(dpy, 0)
            t1 = time.monotonic()
            xtst.XTestFakeButtonEvent(dpy, 1, 0, 0); x11.XSync(dpy, 0)
            changed = None
            while time.monotonic() - t0 < 3:
                if region(shots_dpy, *area) != before:
                    changed = time.monotonic(); break
                time.sleep(0.001)
            results.append(None if changed is None else round((changed - t0) * 1000, 1))
            time.sleep(0.6)
    print('press to first change (ms):', results)
    if a.perf:
        perf.send_signal(2); perf.wait(); perf = None
    s.shot('after')
finally:
    if perf:
        perf.send_signal(2); perf.wait()
    s.stop_all()
