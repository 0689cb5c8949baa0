# Sourced by the benchmarks: serves WORK/root with nginx on a free loopback port,
# with the directives given second added to its server block (a `limit_rate`,
# say; "access_log access.log bytes;" logs "METHOD URI STATUS BODY-BYTES-SENT"
# per request into WORK/nginx/access.log). Sets `port` and `nginx_pid`; the
# caller stops nginx when it ends.
start_bench_nginx() {
  local work=$1 directives=${2:-} user=""
  mkdir -p "$work/nginx"
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  [[ $(id -u) -eq 0 ]] && user="user root;"
  cat > "$work/nginx/nginx.conf" <<CONF
$user
daemon off;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 64; }
http {
  access_log off;
  log_format bytes '\$request_method \$uri \$status \$body_bytes_sent';
  sendfile on;
  default_type application/octet-stream;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server { listen 127.0.0.1:$port; root $work/root; $directives }
}
CONF
  /usr/sbin/nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
  nginx_pid=$!
  for _ in $(seq 100); do
    curl -s -o /dev/null "http://127.0.0.1:$port/" && break
    sleep 0.05
  done
}

# For a benchmark of one download: makes `work`, a fresh folder that goes with
# the nginx serving it when the script ends, puts SIZE random bytes at
# /velmor/big.bin and serves them with the DIRECTIVES given; sets `url`.
serve_random_file() {
  local name=$1 size=$2 directives=${3:-}
  work=$(mktemp -d "/tmp/velmor-bench-$name-XXXXXX")
  nginx_pid=""
  trap remove_bench_work EXIT
  mkdir -p "$work/root/velmor"
  head -c "$size" /dev/urandom > "$work/root/velmor/big.bin"
  start_bench_nginx "$work" "$directives"
  url="http://127.0.0.1:$port/velmor/big.bin"
}
remove_bench_work() {
  [[ -n $nginx_pid ]] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
