#!/usr/bin/env bash
# Installs what is missing, builds, starts the local chat service with demo data and opens the
# client against it. Closing the client stops the service.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ORVELL_BUILD_DIR:-$root/build}
port=${ORVELL_DEVSERVER_PORT:-8470}

bash "$root/scripts/install-deps.sh"
bash "$root/scripts/configure.sh" "$build"

"$build/devserver/orvell-devserver" --port "$port" "$@" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT

# Wait until the service answers, at most 15 s.
for _ in $(seq 1 150); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
  if ! kill -0 "$server" 2>/dev/null; then echo "orvell-devserver did not start" >&2; exit 1; fi
  sleep 0.1
done

echo "Demo accounts: anna, boris, vera, grisha, dasha, egor, zhenya, ilya — password: orvell"
# ORVELL_DEMO_CLIENTS=2 opens a second window on its own profile, so two accounts on one machine
# can call each other through the service's media server.
clients=${ORVELL_DEMO_CLIENTS:-1}
cat > "${TMPDIR:-/tmp}/orvell-demo-clients.sh" <<CLIENTS
#!/usr/bin/env bash
if [ "$clients" -ge 2 ]; then ORVELL_PROFILE=demo-second "$build/src/app/orvell" & fi
"$build/src/app/orvell"
wait
CLIENTS
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running the client on a virtual one (xvfb-run)." >&2
  xvfb-run -a -s "-screen 0 1600x1000x24" bash "${TMPDIR:-/tmp}/orvell-demo-clients.sh"
else
  bash "${TMPDIR:-/tmp}/orvell-demo-clients.sh"
fi
