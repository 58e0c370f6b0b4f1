#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Hostile and broken UPnP devices on the home network of the router test, run in the router's
# namespace in place of the router daemon (and, as "listen", on the hosts they point at). Every
# connection, request and command that reaches them is written to the log, one line each.
#
#   fakedevice.py drip LOG        the gateway answers the search, then sends its description
#                                 one byte every 3 s
#   fakedevice.py mute LOG        the gateway sends its description, and its control point
#                                 takes each command and never answers
#   fakedevice.py elsewhere LOG   a device at 192.168.47.5 points at an internet host for its
#                                 description and, from its own address, at a control point on
#                                 127.0.0.1; the gateway's description puts its control point on
#                                 the internet host
#   fakedevice.py grant PORT LOG  the gateway refuses the port as taken (718) and grants PORT
#                                 (as written, for example "404040" or "28470; reboot") instead,
#                                 and confirms whatever it is asked
#   fakedevice.py listen ADDRESS PORT LOG   logs each connection to ADDRESS:PORT and closes it
import socket
import sys
import threading
import time

GATEWAY = "192.168.47.1"
OTHER = "192.168.47.5"  # another device on the home network
INTERNET = "198.51.100.7"
HTTP_PORT = 5558
OUTSIDE = "192.0.2.1"

log_lock = threading.Lock()


def log(path, line):
    with log_lock, open(path, "a") as f:
        f.write(line + "\n")


def description(control):
    return f"""<?xml version="1.0"?>
<root xmlns="urn:schemas-upnp-org:device-1-0">
<specVersion><major>1</major><minor>0</minor></specVersion>
<device>
<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>
<friendlyName>Test gateway</friendlyName>
<deviceList><device>
<deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>
<serviceList><service>
<serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType>
<serviceId>urn:upnp-org:serviceId:WANCommonIFC1</serviceId>
<controlURL>/cic</controlURL><eventSubURL>/cice</eventSubURL><SCPDURL>/cic.xml</SCPDURL>
</service></serviceList>
<deviceList><device>
<deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>
<serviceList><service>
<serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>
<serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId>
<controlURL>{control}</controlURL><eventSubURL>/ipe</eventSubURL><SCPDURL>/ip.xml</SCPDURL>
</service></serviceList>
</device></deviceList>
</device></deviceList>
</device>
</root>
""".encode()


def soap_answer(action, values):
    body = "".join(f"<{k}>{v}</{k}>" for k, v in values.items())
    return (
        '<?xml version="1.0"?>\r\n<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
        's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>'
        f'<u:{action}Response xmlns:u="urn:schemas-upnp-org:service:WANIPConnection:1">'
        f"{body}</u:{action}Response></s:Body></s:Envelope>\r\n"
    ).encode()


def soap_error(code, text):
    return (
        '<?xml version="1.0"?>\r\n<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
        's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body><s:Fault>'
        "<faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
        '<UPnPError xmlns="urn:schemas-upnp-org:control-1-0">'
        f"<errorCode>{code}</errorCode><errorDescription>{text}</errorDescription>"
        "</UPnPError></detail></s:Fault></s:Body></s:Envelope>\r\n"
    ).encode()


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return None, {}, b""
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    length = int(headers.get("content-length", "0") or 0)
    while len(body) < length:
        chunk = conn.recv(4096)
        if not chunk:
            break
        body += chunk
    return lines[0], headers, body


def respond(conn, status, body):
    conn.sendall(
        f"HTTP/1.1 {status}\r\nContent-Type: text/xml; charset=\"utf-8\"\r\n"
        f"Content-Length: {len(body)}\r\nConnection: close\r\n\r\n".encode() + body
    )


class Device:
    def __init__(self, mode, argument, logfile):
        self.mode = mode
        self.argument = argument
        self.logfile = logfile

    # The answers to a search: (from address, location).
    def answers(self):
        if self.mode == "elsewhere":
            return [
                (OTHER, f"http://{INTERNET}:5556/desc.xml"),
                (OTHER, f"http://{OTHER}:{HTTP_PORT}/other.xml"),
                (GATEWAY, f"http://{GATEWAY}:{HTTP_PORT}/gateway.xml"),
            ]
        return [(GATEWAY, f"http://{GATEWAY}:{HTTP_PORT}/rootDesc.xml")]

    def serve(self, conn, peer):
        request, headers, _body = read_request(conn)
        if request is None:
            return
        log(self.logfile, f"http {peer[0]} {request} {headers.get('soapaction', '')}")
        path = request.split(" ")[1] if len(request.split(" ")) > 1 else "/"
        if request.startswith("GET"):
            if path == "/other.xml":
                body = description("http://127.0.0.1:5557/ctl")
            elif path == "/gateway.xml":
                body = description(f"http://{INTERNET}:5556/ctl")
            else:
                body = description("/ctl/IPConn")
            if self.mode == "drip":
                conn.sendall(
                    f"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n"
                    f"Content-Length: {len(body)}\r\n\r\n".encode()
                )
                for byte in body:
                    conn.sendall(bytes([byte]))
                    time.sleep(3)
                return
            respond(conn, "200 OK", body)
            return
        action = headers.get("soapaction", "").strip('"').rpartition("#")[2]
        if self.mode == "mute":
            time.sleep(600)
            return
        if action == "GetExternalIPAddress":
            respond(conn, "200 OK", soap_answer(action, {"NewExternalIPAddress": OUTSIDE}))
        elif action == "AddPortMapping":
            respond(conn, "500 Internal Server Error", soap_error(718, "ConflictInMappingEntry"))
        elif action == "AddAnyPortMapping":
            respond(conn, "200 OK", soap_answer(action, {"NewReservedPort": self.argument}))
        elif action == "GetSpecificPortMappingEntry":
            # Confirms whatever it is asked: only the game's own reading of the grant counts.
            respond(
                conn,
                "200 OK",
                soap_answer(
                    action,
                    {
                        "NewInternalPort": "28470",
                        "NewInternalClient": "192.168.47.10",
                        "NewEnabled": "1",
                        "NewPortMappingDescription": "Vantorel",
                        "NewLeaseDuration": "10",
                    },
                ),
            )
        else:
            respond(conn, "200 OK", soap_answer(action, {}))

    def http(self):
        server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        server.bind(("0.0.0.0", HTTP_PORT))
        server.listen(16)
        while True:
            conn, peer = server.accept()
            threading.Thread(target=self.handle, args=(conn, peer), daemon=True).start()

    def handle(self, conn, peer):
        try:
            self.serve(conn, peer)
        except OSError:
            pass
        finally:
            conn.close()

    def ssdp(self):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(("0.0.0.0", 1900))
        group = socket.inet_aton("239.255.255.250") + socket.inet_aton(GATEWAY)
        s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, group)
        while True:
            data, peer = s.recvfrom(2048)
            if not data.startswith(b"M-SEARCH"):
                continue
            target = "urn:schemas-upnp-org:device:InternetGatewayDevice:1"
            for line in data.decode("latin-1").split("\r\n"):
                if line.lower().startswith("st:"):
                    target = line[3:].strip()
            log(self.logfile, f"search {peer[0]} {target}")
            for source, location in self.answers():
                reply = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                reply.bind((source, 0))
                reply.sendto(
                    (
                        "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\n"
                        f"ST: {target}\r\nUSN: uuid:0d3e7a55-0000-4000-8000-000000000001::{target}\r\n"
                        f"EXT:\r\nSERVER: Test/1.0 UPnP/1.1\r\nLOCATION: {location}\r\n\r\n"
                    ).encode(),
                    peer,
                )
                reply.close()


def listen(address, port, logfile):
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((address, port))
    server.listen(16)
    while True:
        conn, peer = server.accept()
        log(logfile, f"connection {peer[0]} to {address}:{port}")
        conn.close()


def main():
    args = sys.argv[1:]
    if len(args) == 4 and args[0] == "listen":
        listen(args[1], int(args[2]), args[3])
        return
    if len(args) == 3 and args[0] == "grant":
        device = Device("grant", args[1], args[2])
    elif len(args) == 2 and args[0] in ("drip", "mute", "elsewhere"):
        device = Device(args[0], None, args[1])
    else:
        sys.stderr.write(__doc__ if __doc__ else "usage: see the file's head\n")
        sys.exit(2)
    threading.Thread(target=device.http, daemon=True).start()
    time.sleep(0.1)
    device.ssdp()


if __name__ == "__main__":
    main()
