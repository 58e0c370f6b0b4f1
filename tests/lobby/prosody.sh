# SPDX-License-Identifier: MIT
# A lobby server of the test's own (sourced, not run): Debian's prosody with a configuration, a
# data folder and certificates of its own, never the system's service. Used by the lobby's
# end-to-end test in network namespaces and by tests/lobby/with-prosody on loopback.

# lobby_pki DIR DOMAIN: the certificates the tests need, in DIR:
#   ca.crt                 a certificate authority of the test's own
#   server.crt/.key        DOMAIN and rooms.DOMAIN, signed by it
#   stranger-ca.crt        another authority, which the games are not told of
#   stranger.crt/.key      DOMAIN and rooms.DOMAIN, signed by the other authority
#   misnamed.crt/.key      another name (elsewhere.example.test), signed by the test's authority
lobby_pki() {
  local dir=$1 domain=$2
  mkdir -p "$dir"
  lobby_authority "$dir" ca "Vantorel Test Authority"
  lobby_authority "$dir" stranger-ca "Unknown Authority"
  lobby_certificate "$dir" ca server "$domain" "DNS:$domain,DNS:rooms.$domain"
  lobby_certificate "$dir" stranger-ca stranger "$domain" "DNS:$domain,DNS:rooms.$domain"
  lobby_certificate "$dir" ca misnamed elsewhere.example.test "DNS:elsewhere.example.test"
}

# lobby_authority DIR NAME SUBJECT: a self-signed authority NAME.crt and NAME.key.
lobby_authority() {
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$3" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$1/$2.key" -out "$1/$2.crt" 2>/dev/null
}

# lobby_certificate DIR AUTHORITY NAME COMMON-NAME SUBJECT-ALT-NAMES: a server certificate
# NAME.crt and NAME.key signed by AUTHORITY.
lobby_certificate() {
  local dir=$1 ca=$2 name=$3 cn=$4 san=$5
  openssl req -newkey rsa:2048 -nodes -subj "/CN=$cn" -keyout "$dir/$name.key" \
    -out "$dir/$name.csr" 2>/dev/null
  printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' "$san" \
    >"$dir/$name.ext"
  openssl x509 -req -in "$dir/$name.csr" -CA "$dir/$ca.crt" -CAkey "$dir/$ca.key" \
    -CAcreateserial -days 2 -extfile "$dir/$name.ext" -out "$dir/$name.crt" 2>/dev/null
  rm -f "$dir/$name.csr" "$dir/$name.ext"
}

# prosody_config DIR ADDRESS PORT DOMAIN CERTIFICATE KEY [TLS]: a server's folder DIR with its
# configuration, for one virtual host DOMAIN with a multi-user chat component rooms.DOMAIN on
# ADDRESS:PORT. TLS is "yes" (the default: STARTTLS required, SCRAM only) or "no" (a server
# that offers no TLS at all). Only the admin account may make a room; a room is kept once made.
prosody_config() {
  local dir=$1 address=$2 port=$3 domain=$4 certificate=$5 key=$6 tls=${7:-yes}
  local encryption=true modules='"tls", '
  if [ "$tls" = no ]; then
    encryption=false
    modules=""
  fi
  mkdir -p "$dir/data" "$dir/certs"
  cat >"$dir/prosody.cfg.lua" <<EOF
run_as_root = true
pidfile = "$dir/prosody.pid"
data_path = "$dir/data"
log = { info = "$dir/prosody.log"; error = "$dir/prosody.log" }
interfaces = { "$address" }
c2s_ports = { $port }
c2s_direct_tls_ports = {}
s2s_ports = {}
modules_enabled = { "roster", "saslauth", $modules"disco", "ping", "posix" }
modules_disabled = { "s2s", "offline", "c2s_direct_tls" }
authentication = "internal_hashed"
c2s_require_encryption = $encryption
allow_unencrypted_plain_auth = $( [ "$tls" = no ] && echo true || echo false )
admins = { "admin@$domain" }
certificates = "$dir/certs"

VirtualHost "$domain"
  ssl = { certificate = "$certificate"; key = "$key" }

Component "rooms.$domain" "muc"
  restrict_room_creation = true
  muc_room_default_persistent = true
  muc_room_locking = false
  ssl = { certificate = "$certificate"; key = "$key" }
EOF
}

# prosody_register DIR USER DOMAIN PASSWORD: an account on the server of DIR.
prosody_register() {
  prosodyctl --config "$1/prosody.cfg.lua" register "$2" "$3" "$4" >>"$1/prosodyctl.log" 2>&1 ||
    {
      echo "prosody: the account $2@$3 could not be made:" >&2
      cat "$1/prosodyctl.log" >&2
      return 1
    }
}

# prosody_start DIR ADDRESS PORT [NS]: starts the server of DIR (in namespace NS, if given) and
# waits up to ten seconds for it to listen on ADDRESS:PORT.
prosody_start() {
  local dir=$1 address=$2 port=$3 ns=${4:-}
  local run=()
  if [ -n "$ns" ]; then
    run=(ip netns exec "$ns")
  fi
  "${run[@]}" prosody -F --config "$dir/prosody.cfg.lua" >>"$dir/prosody.out" 2>&1 </dev/null &
  echo $! >"$dir/server.pid"
  local _
  for _ in $(seq 100); do
    if "${run[@]}" ss -Hltn "src $address and sport = :$port" | grep -q .; then
      return 0
    fi
    if ! kill -0 "$(cat "$dir/server.pid")" 2>/dev/null; then
      break
    fi
    sleep 0.1
  done
  echo "prosody did not start on $address:$port:" >&2
  cat "$dir/prosody.out" "$dir/prosody.log" >&2 2>/dev/null || true
  return 1
}

# prosody_stop DIR: ends the server of DIR and waits for it to be gone.
prosody_stop() {
  local dir=$1 pid _
  [ -s "$dir/server.pid" ] || return 0
  pid=$(cat "$dir/server.pid")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
  rm -f "$dir/server.pid"
}
