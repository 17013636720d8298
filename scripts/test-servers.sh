#!/usr/bin/env bash
# Real servers for the back-end tests, on loopback addresses and unprivileged ports only.
#
#   scripts/test-servers.sh start    start this instance's servers (nothing happens if they already run)
#   scripts/test-servers.sh stop     stop them; nothing of this instance is left running
#   scripts/test-servers.sh env      print `export NAME=value` lines: eval "$(scripts/test-servers.sh env)"
#   scripts/test-servers.sh status   exit 0 when this instance's servers run
#
# Must run as root (it starts sshd and vsftpd and manages a system account). Each instance keeps its state
# in its own folder, CORVANE_TEST_SERVERS_DIR (default: <checkout>/build/test-servers), claims its own block
# of ports, and `stop` ends only the processes it started, so several checkouts can run it at once.
#
# The test account `corvanetest` is made with useradd when missing; its random password is made once and
# kept in /var/lib/corvane-test/password (root only, 0600), outside any checkout. Key pairs, passphrases,
# the throwaway CA and the host keys are made afresh by every start, inside the state folder.
#
# The jump target: both sshd run on this host, so "reachable only through the main sshd" is a matter of
# addressing, not of a firewall. The second sshd listens on 127.0.0.2 only and on a port given to nothing
# else; the main sshd permits direct-tcpip forwarding to exactly that address and port and refuses any other
# target (the refusal is logged). A local process could still connect to 127.0.0.2 directly; jump-host tests
# must not, and can check in CORVANE_TEST_SSH_LOG that their connection went through the main sshd
# ("server_request_direct_tcpip: ... target 127.0.0.2 port N") and in CORVANE_TEST_JUMP_TARGET_LOG that
# it arrived.
#
# Variables printed by `env` (stable names; tests read them):
#   CORVANE_TEST_SERVERS_DIR             this instance's state folder
#   CORVANE_TEST_SSH_HOST                address of the main sshd (127.0.0.1)
#   CORVANE_TEST_SSH_PORT                its port
#   CORVANE_TEST_SSH_USER                the test account (also the FTP account)
#   CORVANE_TEST_SSH_PASSWORD_FILE       file holding the account's password (never printed)
#   CORVANE_TEST_SSH_KEY_ED25519         authorised ed25519 private key without passphrase (.pub beside it)
#   CORVANE_TEST_SSH_KEY_ECDSA_ENCRYPTED authorised ECDSA private key protected by a passphrase
#   CORVANE_TEST_SSH_KEY_PASSPHRASE_FILE file holding that passphrase
#   CORVANE_TEST_SSH_KEY_UNAUTHORIZED    ed25519 private key that no server accepts
#   CORVANE_TEST_SSH_AGENT_SOCK          ssh-agent socket holding the authorised ed25519 key
#   CORVANE_TEST_SSH_AGENT_WRONG_SOCK    ssh-agent socket holding only the unauthorised key
#   CORVANE_TEST_SSH_HOST_KEY_ED25519_PUB, _RSA_PUB, _ECDSA_PUB   the main sshd's public host keys
#   CORVANE_TEST_SSH_KNOWN_HOSTS         known_hosts file listing every host key of both sshd
#   CORVANE_TEST_SSH_LOG                 the main sshd's log (LogLevel DEBUG1: disconnects, keep-alives,
#                                        direct-tcpip requests, refused forwardings)
#   CORVANE_TEST_SSH_SCRATCH             folder owned by the test account, writable over SSH and SFTP
#   CORVANE_TEST_JUMP_TARGET_HOST        address of the second sshd (127.0.0.2), for jump-host tests
#   CORVANE_TEST_JUMP_TARGET_PORT        its port; the main sshd forwards (direct-tcpip) to it and
#                                        refuses every other forwarding target
#   CORVANE_TEST_JUMP_TARGET_HOST_KEY_PUB  the second sshd's public ed25519 host key
#   CORVANE_TEST_JUMP_TARGET_LOG         the second sshd's log
#   CORVANE_TEST_FTP_HOST                address of the FTP servers (127.0.0.1)
#   CORVANE_TEST_FTP_PORT_PLAIN          vsftpd, plain FTP (LIST only, no MLSD)
#   CORVANE_TEST_FTP_PORT_EXPLICIT       vsftpd, explicit TLS (AUTH TLS) required for login and data
#   CORVANE_TEST_FTP_PORT_IMPLICIT       vsftpd, implicit TLS
#   CORVANE_TEST_FTP_PORT_WRONG_NAME     vsftpd, explicit TLS with a CA-signed certificate for
#                                        wrong.invalid only, so a client checking names must refuse it
#   CORVANE_TEST_FTP_MLSD_PORT           pyftpdlib, MLSD, explicit TLS required for login and data
#   CORVANE_TEST_FTP_PORT_DATES_REFUSED  vsftpd, plain FTP with mdtm_write=NO: it refuses to set a file's
#                                        date (MDTM with a time), and lists no MFMT
#   CORVANE_TEST_FTP_USER                the FTP account (same as the SSH account)
#   CORVANE_TEST_FTP_PASSWORD_FILE       file holding its password (never printed)
#   CORVANE_TEST_FTP_ROOT                folder every FTP server shows as "/" to the account
#   CORVANE_TEST_FTP_LOG                 protocol log shared by the five vsftpd listeners
#   CORVANE_TEST_FTP_MLSD_LOG            protocol log of the pyftpdlib server
#   CORVANE_TEST_CA_CERT                 the throwaway CA that signed the FTP servers' certificates
#                                        (SAN IP:127.0.0.1 and DNS:localhost)
#   CORVANE_TEST_DBUS_ADDRESS            private D-Bus session bus with a Secret Service (gnome-keyring,
#                                        default collection unlocked); use as DBUS_SESSION_BUS_ADDRESS
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
checkout="$(cd "$here/.." && pwd)"
python=/usr/bin/python3
account=corvanetest
shared=/var/lib/corvane-test
password_file="$shared/password"
marker_name=CORVANE_TEST_SERVERS_INSTANCE
ssh_host=127.0.0.1
jump_host=127.0.0.2
ftp_host=127.0.0.1
port_block_size=64
passive_ports_each=8

die() {
    echo "test-servers: $*" >&2
    exit 1
}

state_folder() {
    local dir="${CORVANE_TEST_SERVERS_DIR:-$checkout/build/test-servers}"
    mkdir -p "$dir"
    (cd "$dir" && pwd -P)
}

random_secret() {
    openssl rand -hex 16
}

# Makes the test account and its password when missing. Serialised across instances by a lock, and the
# password is set only when it is made, so concurrent starts never race on chpasswd.
ensure_account() {
    install -d -m 0700 "$shared"
    local lock made=no
    exec {lock}>"$shared/account.lock"
    flock "$lock"
    if ! id -u "$account" >/dev/null 2>&1; then
        useradd --create-home --shell /bin/bash --comment "Corvane test account" "$account"
        made=yes
    fi
    if [[ ! -s $password_file ]]; then
        (umask 077 && random_secret >"$password_file.new" && mv "$password_file.new" "$password_file")
        made=yes
    fi
    if [[ $made == yes ]]; then
        printf '%s:%s\n' "$account" "$(cat "$password_file")" | chpasswd
    fi
    exec {lock}>&-
}

account_home() {
    getent passwd "$account" | cut -d: -f6
}

# --- processes ------------------------------------------------------------------------------------------

# Starts a daemon in the background, marked with this instance's folder in its environment, and records
# its pid. Usage: launch NAME STDIN_FILE CMD...
launch() {
    local name=$1 input=$2
    shift 2
    env "$marker_name=$state" setsid "$@" <"$input" >>"$state/logs/$name.out" 2>&1 {state_lock}>&- &
    echo $! >"$state/pids/$name.pid"
}

has_marker() {
    grep -qzxF -- "$marker_name=$state" "/proc/$1/environ" 2>/dev/null
}

# Whether the recorded pid is still this instance's daemon and not a reused pid. sshd overwrites its
# environment with its process title, which still names its configuration file in the state folder.
belongs_to_instance() {
    has_marker "$1" || tr '\0' ' ' 2>/dev/null <"/proc/$1/cmdline" | grep -qF -- " $state/"
}

descendants_of() {
    local child
    for child in $(pgrep -P "$1" || true); do
        echo "$child"
        descendants_of "$child"
    done
}

# Every process of this instance: the recorded daemons with their descendants (sshd sessions, shells,
# vsftpd sessions), plus any process carrying the instance's marker that lost its parent.
instance_processes() {
    local file pid
    for file in "$state"/pids/*.pid; do
        [[ -e $file ]] || continue
        pid="$(cat "$file")"
        if belongs_to_instance "$pid"; then
            echo "$pid"
            descendants_of "$pid"
        fi
    done
    grep -lzxF -- "$marker_name=$state" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 || true
}

kill_instance_processes() {
    local pids
    pids="$(instance_processes | sort -u)"
    [[ -n $pids ]] || return 0
    # shellcheck disable=SC2086 # one pid a word
    kill -TERM $pids 2>/dev/null || true
    for _ in $(seq 50); do
        pids="$(for pid in $pids; do [[ -d /proc/$pid ]] && echo "$pid"; done || true)"
        [[ -n $pids ]] || return 0
        sleep 0.1
    done
    # shellcheck disable=SC2086
    kill -KILL $pids 2>/dev/null || true
}

show_log_tail() {
    local file
    for file in "$@"; do
        [[ -s $file ]] || continue
        echo "--- last lines of $file:" >&2
        tail -n 30 "$file" >&2
    done
}

# Fails loudly, with the daemon's logs, when NAME's process ends or its port does not listen in time.
wait_listening() {
    local name=$1 host=$2 port=$3 log=$4 address pid
    pid="$(cat "$state/pids/$name.pid")"
    # /proc/net/tcp lists addresses as little-endian hex, e.g. 127.0.0.1:22 as 0100007F:0016.
    local a b c d
    IFS=. read -r a b c d <<<"$host"
    address="$(printf '%02X%02X%02X%02X:%04X' "$d" "$c" "$b" "$a" "$port")"
    for _ in $(seq 100); do
        if grep -q ": $address 00000000:0000 0A " /proc/net/tcp; then
            return 0
        fi
        if [[ ! -d /proc/$pid ]]; then
            break
        fi
        sleep 0.1
    done
    show_log_tail "$state/logs/$name.out" "$log"
    die "$name did not come up on $host:$port"
}

wait_for_file() {
    local name=$1 file=$2
    for _ in $(seq 100); do
        [[ -e $file ]] && return 0
        sleep 0.1
    done
    show_log_tail "$state/logs/$name.out"
    die "$name did not make $file"
}

# --- key material ---------------------------------------------------------------------------------------

make_ca() {
    local dir="$state/ca"
    mkdir -p "$dir"
    local curve=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
    openssl req -x509 "${curve[@]}" -keyout "$dir/ca.key" -out "$dir/ca.pem" -days 7 \
        -subj "/CN=Corvane throwaway test CA" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
        2>/dev/null
    local name san cn
    for name in server wrong-name; do
        san="IP:127.0.0.1,DNS:localhost" cn=localhost
        [[ $name == wrong-name ]] && san="DNS:wrong.invalid" cn=wrong.invalid
        openssl req -new "${curve[@]}" -keyout "$dir/$name.key" -out "$dir/$name.csr" \
            -subj "/CN=$cn" 2>/dev/null
        openssl x509 -req -in "$dir/$name.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial \
            -days 7 -out "$dir/$name.pem" -extfile <(printf '%s\n' \
                "subjectAltName=$san" "basicConstraints=critical,CA:FALSE" \
                "keyUsage=critical,digitalSignature,keyEncipherment" "extendedKeyUsage=serverAuth") \
            2>/dev/null
        rm "$dir/$name.csr"
    done
    chmod 0600 "$dir"/*.key
}

make_ssh_keys() {
    local dir="$state/ssh"
    mkdir -p "$dir"
    local type jobs=()
    for type in ed25519 rsa ecdsa; do
        ssh-keygen -q -t "$type" -N "" -C "corvane-test-host" -f "$dir/host_$type" &
        jobs+=($!)
    done
    ssh-keygen -q -t ed25519 -N "" -C "corvane-test-jump-host" -f "$dir/jump_host_ed25519"
    ssh-keygen -q -t ed25519 -N "" -C "corvane-test-user" -f "$dir/id_ed25519"
    ssh-keygen -q -t ed25519 -N "" -C "corvane-test-unauthorized" -f "$dir/id_unauthorized"
    (umask 077 && random_secret >"$dir/passphrase")
    ssh-keygen -q -t ecdsa -b 256 -N "$(cat "$dir/passphrase")" -C "corvane-test-user-encrypted" \
        -f "$dir/id_ecdsa_encrypted"
    for type in "${jobs[@]}"; do
        wait "$type"
    done
}

# --- configuration --------------------------------------------------------------------------------------

write_sshd_config() {
    local file=$1 address=$2 port=$3 pidfile=$4
    shift 4
    cat >"$file" <<EOF
ListenAddress $address:$port
PidFile $pidfile
LogLevel DEBUG1
UseDNS no
UsePAM yes
PasswordAuthentication yes
KbdInteractiveAuthentication yes
PubkeyAuthentication yes
PermitRootLogin no
AllowUsers $account
AuthorizedKeysFile $instance_dir/authorized_keys
StrictModes yes
MaxAuthTries 10
MaxStartups 100:30:200
MaxSessions 64
PrintMotd no
X11Forwarding no
AllowAgentForwarding no
Subsystem sftp internal-sftp
EOF
    local key
    for key in "$@"; do
        echo "HostKey $key" >>"$file"
    done
}

write_vsftpd_config() {
    local name=$1 port=$2 passive=$3 tls=$4 cert=$5 key=$6
    local file="$state/ftp/$name.conf"
    cat >"$file" <<EOF
listen=YES
listen_ipv6=NO
listen_address=$ftp_host
listen_port=$port
background=NO
ftpd_banner=Corvane test FTP ($name)
anonymous_enable=NO
local_enable=YES
write_enable=YES
local_umask=022
userlist_enable=NO
pam_service_name=vsftpd
local_root=$ftp_root
chroot_local_user=YES
allow_writeable_chroot=YES
secure_chroot_dir=$state/ftp/empty
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
connect_from_port_20=NO
pasv_enable=YES
pasv_min_port=$passive
pasv_max_port=$((passive + passive_ports_each - 1))
dirmessage_enable=NO
max_clients=64
xferlog_enable=YES
xferlog_std_format=NO
log_ftp_protocol=YES
vsftpd_log_file=$state/logs/vsftpd.log
EOF
    case $tls in
    none) echo "ssl_enable=NO" >>"$file" ;;
    explicit | implicit)
        cat >>"$file" <<EOF
ssl_enable=YES
rsa_cert_file=$cert
rsa_private_key_file=$key
force_local_logins_ssl=YES
force_local_data_ssl=YES
EOF
        if [[ $tls == implicit ]]; then
            echo "implicit_ssl=YES" >>"$file"
        fi
        ;;
    esac
}

write_dbus_config() {
    cat >"$state/keyring/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$sockets/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
}

# --- start / stop ---------------------------------------------------------------------------------------

is_running() {
    [[ -s $state/env ]] || return 1
    local file
    for file in "$state"/pids/*.pid; do
        [[ -e $file ]] && belongs_to_instance "$(cat "$file")" || return 1
    done
}

stop_instance() {
    kill_instance_processes
    local dir
    for dir in "$state/instance-dir" "$state/socket-dir"; do
        if [[ -s $dir ]]; then
            rm -rf -- "$(cat "$dir")"
            rm -f "$dir"
        fi
    done
    rm -rf "$state/pids" "$state/env"
}

# Unix socket paths are limited to about 100 bytes; a deep checkout gets its sockets in a private /tmp
# folder instead of the state folder.
make_socket_dir() {
    local dir="$state/run"
    if ((${#dir} > 60)); then
        dir="$(mktemp -d /tmp/corvane-test-servers.XXXXXX)"
        echo "$dir" >"$state/socket-dir"
    fi
    install -d -m 0700 "$dir"
    echo "$dir"
}

start_ssh() {
    local ssh=$state/ssh
    install -d -m 0755 /run/sshd
    cat "$ssh/id_ed25519.pub" "$ssh/id_ecdsa_encrypted.pub" >"$instance_dir/authorized_keys"
    chown "$account:" "$instance_dir/authorized_keys"
    chmod 0644 "$instance_dir/authorized_keys"

    write_sshd_config "$ssh/sshd.conf" "$ssh_host" "$ssh_port" "$state/pids/sshd-own.pid" \
        "$ssh/host_ed25519" "$ssh/host_rsa" "$ssh/host_ecdsa"
    cat >>"$ssh/sshd.conf" <<EOF
AllowTcpForwarding local
PermitOpen $jump_host:$jump_port
EOF
    write_sshd_config "$ssh/jump.conf" "$jump_host" "$jump_port" "$state/pids/jump-own.pid" \
        "$ssh/jump_host_ed25519"
    echo "AllowTcpForwarding no" >>"$ssh/jump.conf"

    # What a sign-in costs the server, cut where the server stays OpenSSH's own: each connection is served by
    # a fork of the listening sshd instead of a fresh sshd started again (-r, re-exec off), and sshd runs
    # under a name of its own, which it takes as its PAM service name, so that a sign-in goes through the
    # system's default PAM stack (/etc/pam.d/other: the common auth, account, password and session rules)
    # instead of sshd's, whose session rules also run the message-of-the-day scripts at every sign-in.
    ln -sfn /usr/sbin/sshd "$ssh/corvane-test-sshd"
    local name
    for name in sshd jump; do
        launch "$name" /dev/null "$ssh/corvane-test-sshd" -D -r -f "$ssh/$name.conf" -E "$state/logs/$name.log"
    done

    {
        local type
        for type in ed25519 rsa ecdsa; do
            echo "[$ssh_host]:$ssh_port $(cut -d' ' -f1,2 "$ssh/host_$type.pub")"
        done
        echo "[$jump_host]:$jump_port $(cut -d' ' -f1,2 "$ssh/jump_host_ed25519.pub")"
    } >"$ssh/known_hosts"

    launch agent /dev/null ssh-agent -D -a "$sockets/agent.sock"
    launch agent-wrong /dev/null ssh-agent -D -a "$sockets/agent-wrong.sock"
}

load_agents() {
    wait_for_file agent "$sockets/agent.sock"
    wait_for_file agent-wrong "$sockets/agent-wrong.sock"
    SSH_AUTH_SOCK="$sockets/agent.sock" ssh-add -q "$state/ssh/id_ed25519" 2>/dev/null
    SSH_AUTH_SOCK="$sockets/agent-wrong.sock" ssh-add -q "$state/ssh/id_unauthorized" 2>/dev/null
}

start_ftp() {
    local ca=$state/ca passive=$((port_base + 16)) row name port tls cert
    mkdir -p "$state/ftp"
    install -d -m 0755 "$state/ftp/empty"
    local rows=(
        "plain $ftp_plain_port none server"
        "explicit $ftp_explicit_port explicit server"
        "implicit $ftp_implicit_port implicit server"
        "wrong-name $ftp_wrong_name_port explicit wrong-name"
        "dates-refused $ftp_dates_refused_port none server"
    )
    for row in "${rows[@]}"; do
        read -r name port tls cert <<<"$row"
        write_vsftpd_config "$name" "$port" "$passive" "$tls" "$ca/$cert.pem" "$ca/$cert.key"
        if [[ $name == dates-refused ]]; then
            echo "mdtm_write=NO" >>"$state/ftp/$name.conf"
        fi
        launch "vsftpd-$name" /dev/null /usr/sbin/vsftpd "$state/ftp/$name.conf"
        passive=$((passive + passive_ports_each))
    done
    launch mlsd /dev/null "$python" "$here/test-ftp-mlsd-server.py" --host "$ftp_host" --port "$ftp_mlsd_port" \
        --user "$account" --password-file "$password_file" --root "$ftp_root" \
        --cert "$ca/server.pem" --key "$ca/server.key" \
        --passive-ports "$passive-$((passive + passive_ports_each - 1))" --log "$state/logs/ftp-mlsd.log"
}

start_secret_service() {
    local dir=$state/keyring
    install -d -m 0700 "$dir" "$dir/home" "$dir/data" "$sockets/keyring-runtime"
    (umask 077 && random_secret >"$dir/password")
    write_dbus_config
    launch dbus /dev/null dbus-daemon --config-file="$dir/bus.conf" --nofork
    wait_for_file dbus "$sockets/bus"
    launch keyring "$dir/password" env -u DISPLAY -u WAYLAND_DISPLAY HOME="$dir/home" \
        XDG_DATA_HOME="$dir/data" XDG_RUNTIME_DIR="$sockets/keyring-runtime" \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$sockets/bus" \
        gnome-keyring-daemon --foreground --unlock --components=secrets
}

wait_secret_service() {
    for _ in $(seq 100); do
        if DBUS_SESSION_BUS_ADDRESS="unix:path=$sockets/bus" dbus-send --session --print-reply \
            --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner \
            string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
            return 0
        fi
        [[ -d /proc/$(cat "$state/pids/keyring.pid") ]] || break
        sleep 0.1
    done
    show_log_tail "$state/logs/keyring.out" "$state/logs/dbus.out"
    die "gnome-keyring-daemon did not take the Secret Service name"
}

write_env() {
    local ssh=$state/ssh
    {
        printf 'export %s=%q\n' \
            CORVANE_TEST_SERVERS_DIR "$state" \
            CORVANE_TEST_SSH_HOST "$ssh_host" \
            CORVANE_TEST_SSH_PORT "$ssh_port" \
            CORVANE_TEST_SSH_USER "$account" \
            CORVANE_TEST_SSH_PASSWORD_FILE "$password_file" \
            CORVANE_TEST_SSH_KEY_ED25519 "$ssh/id_ed25519" \
            CORVANE_TEST_SSH_KEY_ECDSA_ENCRYPTED "$ssh/id_ecdsa_encrypted" \
            CORVANE_TEST_SSH_KEY_PASSPHRASE_FILE "$ssh/passphrase" \
            CORVANE_TEST_SSH_KEY_UNAUTHORIZED "$ssh/id_unauthorized" \
            CORVANE_TEST_SSH_AGENT_SOCK "$sockets/agent.sock" \
            CORVANE_TEST_SSH_AGENT_WRONG_SOCK "$sockets/agent-wrong.sock" \
            CORVANE_TEST_SSH_HOST_KEY_ED25519_PUB "$ssh/host_ed25519.pub" \
            CORVANE_TEST_SSH_HOST_KEY_RSA_PUB "$ssh/host_rsa.pub" \
            CORVANE_TEST_SSH_HOST_KEY_ECDSA_PUB "$ssh/host_ecdsa.pub" \
            CORVANE_TEST_SSH_KNOWN_HOSTS "$ssh/known_hosts" \
            CORVANE_TEST_SSH_LOG "$state/logs/sshd.log" \
            CORVANE_TEST_SSH_SCRATCH "$instance_dir/scratch" \
            CORVANE_TEST_JUMP_TARGET_HOST "$jump_host" \
            CORVANE_TEST_JUMP_TARGET_PORT "$jump_port" \
            CORVANE_TEST_JUMP_TARGET_HOST_KEY_PUB "$ssh/jump_host_ed25519.pub" \
            CORVANE_TEST_JUMP_TARGET_LOG "$state/logs/jump.log" \
            CORVANE_TEST_FTP_HOST "$ftp_host" \
            CORVANE_TEST_FTP_PORT_PLAIN "$ftp_plain_port" \
            CORVANE_TEST_FTP_PORT_EXPLICIT "$ftp_explicit_port" \
            CORVANE_TEST_FTP_PORT_IMPLICIT "$ftp_implicit_port" \
            CORVANE_TEST_FTP_PORT_WRONG_NAME "$ftp_wrong_name_port" \
            CORVANE_TEST_FTP_MLSD_PORT "$ftp_mlsd_port" \
            CORVANE_TEST_FTP_PORT_DATES_REFUSED "$ftp_dates_refused_port" \
            CORVANE_TEST_FTP_USER "$account" \
            CORVANE_TEST_FTP_PASSWORD_FILE "$password_file" \
            CORVANE_TEST_FTP_ROOT "$ftp_root" \
            CORVANE_TEST_FTP_LOG "$state/logs/vsftpd.log" \
            CORVANE_TEST_FTP_MLSD_LOG "$state/logs/ftp-mlsd.log" \
            CORVANE_TEST_CA_CERT "$state/ca/ca.pem" \
            CORVANE_TEST_DBUS_ADDRESS "unix:path=$sockets/bus"
    } >"$state/env.new"
    mv "$state/env.new" "$state/env"
}

claim_ports() {
    launch ports /dev/null "$python" "$here/test-servers-ports.py" "$shared/ports" "$port_block_size" \
        "$ssh_host" "$jump_host"
    # The helper prints the block's first port into its .out file and keeps running to hold the block.
    for _ in $(seq 100); do
        port_base="$(head -n 1 "$state/logs/ports.out")"
        [[ $port_base =~ ^[0-9]+$ ]] && break
        [[ -d /proc/$(cat "$state/pids/ports.pid") ]] || break
        sleep 0.05
    done
    [[ $port_base =~ ^[0-9]+$ ]] || { show_log_tail "$state/logs/ports.out"; die "no free block of ports"; }
    ssh_port=$port_base
    jump_port=$((port_base + 1))
    ftp_plain_port=$((port_base + 2))
    ftp_explicit_port=$((port_base + 3))
    ftp_implicit_port=$((port_base + 4))
    ftp_wrong_name_port=$((port_base + 5))
    ftp_mlsd_port=$((port_base + 6))
    ftp_dates_refused_port=$((port_base + 7))
}

make_instance_dir() {
    local home parent
    home="$(account_home)"
    parent="$home/corvane-instances"
    install -d -o "$account" -g "$account" -m 0755 "$parent"
    instance_dir="$(mktemp -d "$parent/instance.XXXXXX")"
    echo "$instance_dir" >"$state/instance-dir"
    install -d -o "$account" -g "$account" -m 0755 "$instance_dir/scratch" "$instance_dir/ftp"
    chown "$account:" "$instance_dir"
    chmod 0755 "$instance_dir"
    ftp_root="$instance_dir/ftp"
}

cmd_start() {
    if is_running; then
        echo "test-servers: already running ($state)" >&2
        return 0
    fi
    stop_instance
    find "$state" -mindepth 1 -maxdepth 1 ! -name lock -exec rm -rf {} +
    mkdir -p "$state/logs" "$state/pids"
    chmod 0700 "$state"
    trap 'stop_instance' EXIT

    ensure_account
    make_instance_dir
    sockets="$(make_socket_dir)"
    claim_ports
    make_ca &
    local ca_job=$!
    make_ssh_keys
    wait "$ca_job"

    start_ssh
    start_ftp
    start_secret_service
    load_agents
    wait_listening sshd "$ssh_host" "$ssh_port" "$state/logs/sshd.log"
    wait_listening jump "$jump_host" "$jump_port" "$state/logs/jump.log"
    wait_listening vsftpd-plain "$ftp_host" "$ftp_plain_port" "$state/logs/vsftpd.log"
    wait_listening vsftpd-explicit "$ftp_host" "$ftp_explicit_port" "$state/logs/vsftpd.log"
    wait_listening vsftpd-implicit "$ftp_host" "$ftp_implicit_port" "$state/logs/vsftpd.log"
    wait_listening vsftpd-wrong-name "$ftp_host" "$ftp_wrong_name_port" "$state/logs/vsftpd.log"
    wait_listening vsftpd-dates-refused "$ftp_host" "$ftp_dates_refused_port" "$state/logs/vsftpd.log"
    wait_listening mlsd "$ftp_host" "$ftp_mlsd_port" "$state/logs/ftp-mlsd.log"
    wait_secret_service
    write_env
    trap - EXIT
    echo "test-servers: started ($state)" >&2
}

cmd_stop() {
    stop_instance
    echo "test-servers: stopped ($state)" >&2
}

cmd_env() {
    [[ -s $state/env ]] || die "not started ($state): run $0 start"
    cat "$state/env"
}

main() {
    [[ $# -eq 1 ]] || die "usage: $0 start|stop|env|status"
    [[ $(id -u) -eq 0 ]] || die "must run as root"
    state="$(state_folder)"
    exec {state_lock}>"$state/lock"
    flock "$state_lock"
    case $1 in
    start) cmd_start ;;
    stop) cmd_stop ;;
    env) cmd_env ;;
    status) is_running ;;
    *) die "usage: $0 start|stop|env|status" ;;
    esac
}

main "$@"
