# SPDX-License-Identifier: MIT
# Network namespaces for the tests that build networks of their own (sourced, not run). Every
# link is made inside the namespaces, so none of them ever exists in the machine's own
# namespace, and nothing the programs in them send can leave them.

# netns_make NAME...: new namespaces, each with its loopback up. Fails (status 1, the reason on
# standard error) when the first cannot be made, which is what a test without root sees.
netns_make() {
  local ns probe
  for ns in "$@"; do
    if ! probe=$(ip netns add "$ns" 2>&1); then
      echo "cannot make network namespace $ns: $probe" >&2
      return 1
    fi
    ip -n "$ns" link set lo up
  done
}

# netns_link NS1 IF1 NS2 IF2: a virtual cable from interface IF1 in NS1 to IF2 in NS2, both up.
netns_link() {
  ip -n "$1" link add "$2" type veth peer name "$4" netns "$3"
  ip -n "$1" link set "$2" up
  ip -n "$3" link set "$4" up
}

# netns_links_up NS:IF...: whether every named interface is up (a link carries packets only once
# both its ends are).
netns_links_up() {
  local pair
  for pair in "$@"; do
    ip -n "${pair%%:*}" link show "${pair#*:}" | grep -q "state UP" || return 1
  done
}

# netns_wait_links NS:IF...: waits up to ten seconds for every named interface to be up.
netns_wait_links() {
  local _
  for _ in $(seq 100); do
    netns_links_up "$@" && return 0
    sleep 0.1
  done
  echo "the namespaces' links did not come up: $*" >&2
  return 1
}

# netns_router_firewall NS HOMES WAN [DAEMON]: a home router's firewall, with forwarding on.
# Connections from the home side's interfaces (HOMES, an nftables set body such as '"lan1",
# "lan2"') to the outside interface WAN are masqueraded; nothing comes in unasked. DAEMON names
# the empty chains a port-mapping daemon fills (DAEMON, prerouting_DAEMON, postrouting_DAEMON),
# which the router then jumps to; without it the router maps no port at all.
netns_router_firewall() {
  local ns=$1 homes=$2 wan=$3 daemon=${4:-}
  local chains="" forward="" prerouting="" postrouting=""
  if [ -n "$daemon" ]; then
    chains="chain $daemon {
  }
  chain prerouting_$daemon {
  }
  chain postrouting_$daemon {
  }"
    forward="jump $daemon"
    prerouting="jump prerouting_$daemon"
    postrouting="jump postrouting_$daemon"
  fi
  ip netns exec "$ns" sysctl -q -w net.ipv4.ip_forward=1
  ip netns exec "$ns" nft -f - <<EOF
table inet filter {
  $chains
  chain forward {
    type filter hook forward priority 0; policy drop;
    ct state established,related accept
    iifname { $homes } oifname "$wan" accept
    $forward
  }
  chain prerouting {
    type nat hook prerouting priority -100; policy accept;
    $prerouting
  }
  chain postrouting {
    type nat hook postrouting priority 100; policy accept;
    $postrouting
    oifname "$wan" masquerade
  }
}
EOF
}

# netns_closed NS...: whether the namespaces form a network of their own: each has only its
# loopback and links whose other end lies in one of them, so nothing sent inside can leave.
# Says which link does not, on standard error.
netns_closed() {
  local ns line peer
  for ns in "$@"; do
    while read -r line; do
      case "$line" in
        *LOOPBACK*) continue ;;
      esac
      peer=$(sed -n 's/.* link-netns \([^ ]*\).*/\1/p' <<<"$line")
      if [ -z "$peer" ] || ! printf '%s\n' "$@" | grep -qx -- "$peer"; then
        echo "namespace $ns has a link out of the test's network: ${line%%:*}: ${line#*: }" >&2
        return 1
      fi
    done < <(ip -n "$ns" -o link show)
  done
}

# netns_tcp_open NS ADDRESS PORT: whether a TCP connection from NS to ADDRESS:PORT is made within
# three seconds.
netns_tcp_open() {
  ip netns exec "$1" timeout 3 bash -c "exec 3<>/dev/tcp/$2/$3" 2>/dev/null
}

# netns_remove NS...: ends every process left in the namespaces and deletes them.
netns_remove() {
  local ns pid
  for ns in "$@"; do
    for pid in $(ip netns pids "$ns" 2>/dev/null); do
      kill "$pid" 2>/dev/null || true
    done
  done
  sleep 0.3
  for ns in "$@"; do
    for pid in $(ip netns pids "$ns" 2>/dev/null); do
      kill -9 "$pid" 2>/dev/null || true
    done
    ip netns del "$ns" 2>/dev/null || true
  done
}
