#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole system on this machine: the device simulator's default
# devices (two LDPlayer instances, a MuMu VM and a USB phone), the relay service with its database in the build
# folder, and the host in development mode on 127.0.0.1:8790 linked to that relay. It prints the addresses to
# open in a browser and a fresh share code. Extra arguments go to the host.
#
# For a phone on the same network the relay must speak https (browsers decode video only in a secure context):
#   RELAY_LISTEN=0.0.0.0:8787 RELAY_TLS_CERT=cert.pem RELAY_TLS_KEY=key.pem bash scripts/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh run
cmake --preset linux >/dev/null
cmake --build --preset linux --target host relay devicesim

relay_listen=${RELAY_LISTEN:-127.0.0.1:8787}
relay_scheme=http
relay_tls=()
if [ -n "${RELAY_TLS_CERT:-}" ]; then
  relay_scheme=https
  relay_tls=(--tls-cert "$RELAY_TLS_CERT" --tls-key "${RELAY_TLS_KEY:?set RELAY_TLS_KEY to the key file}")
fi
relay_port=${relay_listen##*:}
host_listen=127.0.0.1:8790

pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT INT TERM

# The simulator plays the ADB server on the host's ADB port; it must listen before the host runs adb, or adb
# would start a real server there. Its root holds the simulated LDPlayer folder, netstat and a tools folder.
adb_port=5099
root="$PWD/build/simroot"
ready="$root.ready"
rm -f "$ready"
./build/devicesim --adb-port "$adb_port" --control-port 5098 --root "$root" --ready-file "$ready" &
pids+=($!)
for _ in $(seq 100); do [ -s "$ready" ] && break; sleep 0.1; done
[ -s "$ready" ] || { echo "the device simulator did not start" >&2; exit 1; }

./build/relay --listen "$relay_listen" --db build/relay.db "${relay_tls[@]}" &
pids+=($!)
# The host reaches the relay on the loopback whatever address the relay listens on.
relay_url="$relay_scheme://127.0.0.1:$relay_port"

PATH="$root/bin:$PATH" ./build/host -dev -listen "$host_listen" -relay "$relay_url" -relaycfg build/relay.json \
  -name "$(hostname)" -tools "$root/tools" -ldpath "$root/LDPlayer9" -only "" -devices "" -adbport "$adb_port" "$@" &
host=$!
pids+=("$host")

# Once the host is online at the relay, ask it for a share code for a phone that may operate ("可以操作").
code=""
for _ in $(seq 150); do
  if curl -fs "http://$host_listen/relay" | grep -q '"online":true'; then
    curl -fs -o /dev/null -X POST "http://$host_listen/local/manage?share=control" || true
    code=$(curl -fs "http://$host_listen/relay" | sed -n 's/.*"code":"\([^"]*\)".*/\1/p')
    break
  fi
  sleep 0.2
done
cat <<EOT

  手機網頁（經過中繼站）：$relay_scheme://$relay_listen/
  電腦本機的網頁：        http://$host_listen/app/
  分享碼（可以操作）：    ${code:-（還拿不到，請在 http://$host_listen/local/manage 按「可以操作」）}

EOT
wait "$host"
