"""A browser-side WebSocket client for the WebSocket host's tests, over the Python websockets library.

Usage: WsPythonClient.py PORT PROTOCOL [mute]
PROTOCOL is the sub-protocol to ask for, or "-" to ask for none. With "mute" the client never
answers the server's pings (and, like every client here, sends none of its own).

Prints one line per event on standard output:
  open PROTOCOL        connected; PROTOCOL is the one the server chose, "-" for none
  refused TEXT         the upgrade failed (the process then exits)
  missing TEXT         /usr/bin/python3 has no websockets module (the process then exits)
  ping HEX             the server pinged, with this payload
  frame b|t HEX        a message arrived (binary or text)
  sent | pong          a command finished
  closed CODE          the connection is closed
Reads one command a line on standard input:
  send HEX             a binary message
  recv                 wait for the next message
  ping                 ping the server and wait for its pong
  close                close the connection
  wait-close           wait until the server closes it
End of input closes the connection and ends the process.
"""
import asyncio
import sys

try:
    import websockets
except ImportError as error:
    print("missing " + str(error), flush=True)
    sys.exit(3)


def say(line):
    print(line, flush=True)


async def main(port, protocol, mute):
    protocols = None if protocol == "-" else [protocol]
    try:
        ws = await websockets.connect(
            "ws://127.0.0.1:%d/" % port, subprotocols=protocols, ping_interval=None, max_size=None,
            open_timeout=10, close_timeout=2)
    except Exception as error:
        say("refused %s: %s" % (type(error).__name__, error))
        return

    # The library answers a ping through the connection's pong method; it is wrapped to report the
    # ping, and, for a silent client, to answer nothing.
    answer = ws.pong

    async def on_ping(data=b""):
        say("ping " + bytes(data).hex())
        if not mute:
            await answer(data)

    ws.pong = on_ping
    say("open " + (ws.subprotocol or "-"))
    loop = asyncio.get_running_loop()
    try:
        while True:
            line = await loop.run_in_executor(None, sys.stdin.readline)
            if not line:
                break
            words = line.split()
            if not words:
                continue
            if words[0] == "send":
                await ws.send(bytes.fromhex(words[1] if len(words) > 1 else ""))
                say("sent")
            elif words[0] == "recv":
                message = await ws.recv()
                if isinstance(message, str):
                    say("frame t " + message.encode().hex())
                else:
                    say("frame b " + message.hex())
            elif words[0] == "ping":
                await (await ws.ping())
                say("pong")
            elif words[0] == "close":
                await ws.close()
                break
            elif words[0] == "wait-close":
                await ws.wait_closed()
                break
    except websockets.ConnectionClosed:
        pass
    await ws.close()
    say("closed %d" % (ws.close_code if ws.close_code is not None else -1))


if __name__ == "__main__":
    asyncio.run(main(int(sys.argv[1]), sys.argv[2], len(sys.argv) > 3 and sys.argv[3] == "mute"))
