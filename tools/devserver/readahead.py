# What one user's frames left unfinished cost the devserver: one new account opens SOCKETS realtime
# sockets and each sends the header and all but the last byte of a binary frame of FRAME bytes,
# never finishing it; then another user's socket sends ten small messages and times their echoes.
# Printed: the server's resident memory idle with the sockets open, its peak while the frames come
# in (sampled every 50 ms over SECS), and the other user's echo times.
#   TUNORA_BUILD=build/test python3 tools/devserver/readahead.py [SOCKETS=64] [SECS=10] [FRAME=1048576]
# Run from the worktree root; REPRO names the folder of the crowd scripts' helpers (default
# ../shared/repro/devserver-crowd); DEVSERVER_BIN another devserver binary (e.g. a Release build).
import json, os, sys, threading, time
sys.path.insert(0, os.path.abspath(os.environ.get('REPRO', '../shared/repro/devserver-crowd')))
from ds import *
from wsmini import connect, fast_frame, Reader

SOCKETS = int(sys.argv[1]) if len(sys.argv) > 1 else 64
SECS = float(sys.argv[2]) if len(sys.argv) > 2 else 10
FRAME = int(sys.argv[3]) if len(sys.argv) > 3 else 1 << 20
s = DevServer()


def token(email):
    st, hd, body = s.request('POST', '/orvo/auth/sign-up/email', {'email': email, 'password': PASSWORD})
    if st not in (200, 201):
        raise RuntimeError((st, body[:200]))
    return json.loads(body)['access_token']


T = '/orvo/realtime?channel=readahead'
stamp = int(time.time())
tok = token(f'readahead-{stamp}@tunora.test')
other = token(f'readahead-other-{stamp}@tunora.test')
socks = []
for i in range(SOCKETS):
    sk, st, head, rest = connect(s.port, s.ctx, T, {'Authorization': 'Bearer ' + tok})
    if st == 101:
        socks.append(sk)
o, st, head, rest = connect(s.port, s.ctx, T, {'Authorization': 'Bearer ' + other})
reader = Reader(o, rest)
reader.read()  # its welcome
time.sleep(1)
idle = s.rss_kb()
peak = [idle]
stop = [False]


def sample():
    while not stop[0]:
        peak[0] = max(peak[0], s.rss_kb() or 0)
        time.sleep(0.05)


threading.Thread(target=sample, daemon=True).start()
# All but the frame's last byte; a socket the server stops reading blocks in its send, so each
# sends from a thread of its own.
unfinished = fast_frame(2, b'u' * FRAME)[:-1]
sent = [0] * len(socks)


def send(k):
    sk = socks[k]
    sk.settimeout(None)
    try:
        for at in range(0, len(unfinished), 65536):
            sk.sendall(unfinished[at:at + 65536])
            sent[k] = at + len(unfinished[at:at + 65536])
    except Exception:
        pass


for k in range(len(socks)):
    threading.Thread(target=send, args=(k,), daemon=True).start()
time.sleep(SECS / 2)
echoes = []
o.settimeout(30)
for i in range(10):
    t0 = time.time()
    o.sendall(fast_frame(1, b'hello %d' % i))
    while True:
        op, payload = reader.read()
        if op == 1 and payload == b'hello %d' % i:
            break
    echoes.append(time.time() - t0)
    time.sleep(0.05)
time.sleep(SECS / 2)
stop[0] = True
whole = sum(1 for n in sent if n == len(unfinished))
print(f'{len(socks)} sockets of one user, frames of {FRAME} bytes one byte short ({whole} sent whole into the network): '
      f'idle {idle // 1024} MB, peak {peak[0] // 1024} MB (+{(peak[0] - idle) // 1024} MB); '
      f'another user\'s echoes: worst {max(echoes) * 1000:.1f} ms of {len(echoes)}', flush=True)
for sk in socks:
    sk.close()
o.close()
s.stop()
print(f"devserver exit {s.proc.returncode}")
