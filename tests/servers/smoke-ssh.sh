#!/usr/bin/env bash
# Proves with the standard OpenSSH clients that both test sshd are up and set up as the tests expect:
# every sign-in method, every host key, SFTP, scp, the jump host through direct-tcpip, refused forwarding.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

require_variables CORVANE_TEST_SSH_HOST CORVANE_TEST_SSH_PORT CORVANE_TEST_SSH_USER \
    CORVANE_TEST_SSH_PASSWORD_FILE CORVANE_TEST_SSH_KEY_ED25519 CORVANE_TEST_SSH_KEY_ECDSA_ENCRYPTED \
    CORVANE_TEST_SSH_KEY_PASSPHRASE_FILE CORVANE_TEST_SSH_AGENT_SOCK CORVANE_TEST_SSH_AGENT_WRONG_SOCK \
    CORVANE_TEST_SSH_HOST_KEY_ED25519_PUB CORVANE_TEST_SSH_HOST_KEY_RSA_PUB CORVANE_TEST_SSH_HOST_KEY_ECDSA_PUB \
    CORVANE_TEST_SSH_KNOWN_HOSTS CORVANE_TEST_SSH_LOG CORVANE_TEST_SSH_SCRATCH \
    CORVANE_TEST_JUMP_TARGET_HOST CORVANE_TEST_JUMP_TARGET_PORT CORVANE_TEST_JUMP_TARGET_LOG

host=$CORVANE_TEST_SSH_HOST
port=$CORVANE_TEST_SSH_PORT
user=$CORVANE_TEST_SSH_USER
key=$CORVANE_TEST_SSH_KEY_ED25519

# Passwords and passphrases reach ssh through SSH_ASKPASS, read from the file named by SMOKE_SECRET_FILE.
cat >"$work/askpass" <<'EOF'
#!/bin/sh
cat "$SMOKE_SECRET_FILE"
EOF
chmod 0700 "$work/askpass"

client_options=(-F /dev/null -o StrictHostKeyChecking=yes -o UserKnownHostsFile="$CORVANE_TEST_SSH_KNOWN_HOSTS"
    -o ConnectTimeout=20 -o LogLevel=ERROR)
key_options=(-o BatchMode=yes -o IdentityAgent=none -o IdentitiesOnly=yes -i "$key")

# Signs in with the given options (and secret file, or "" for none) and checks the remote command ran.
sign_in() {
    local secret_file=$1
    shift
    local output
    output="$(SSH_ASKPASS="$work/askpass" SSH_ASKPASS_REQUIRE=force SMOKE_SECRET_FILE="$secret_file" \
        ssh "${client_options[@]}" -p "$port" "$@" "$user@$host" 'echo "signed in as $(id -un)"')"
    [[ $output == "signed in as $user" ]]
}

# name | secret file | options
expect_success "sign-in with the ed25519 key" sign_in "" "${key_options[@]}"
expect_success "sign-in with the passphrase-protected ECDSA key" sign_in "$CORVANE_TEST_SSH_KEY_PASSPHRASE_FILE" \
    -o IdentityAgent=none -o IdentitiesOnly=yes -o PreferredAuthentications=publickey \
    -i "$CORVANE_TEST_SSH_KEY_ECDSA_ENCRYPTED"
expect_success "sign-in through the agent" sign_in "" \
    -o BatchMode=yes -o IdentityAgent="$CORVANE_TEST_SSH_AGENT_SOCK" -o PreferredAuthentications=publickey
expect_success "sign-in by password" sign_in "$CORVANE_TEST_SSH_PASSWORD_FILE" \
    -o PubkeyAuthentication=no -o PreferredAuthentications=password
expect_success "sign-in by keyboard-interactive" sign_in "$CORVANE_TEST_SSH_PASSWORD_FILE" \
    -o PubkeyAuthentication=no -o PreferredAuthentications=keyboard-interactive
expect_failure "sign-in through the agent holding an unauthorised key is refused" sign_in "" \
    -o BatchMode=yes -o IdentityAgent="$CORVANE_TEST_SSH_AGENT_WRONG_SOCK" -o PreferredAuthentications=publickey

# Each host key the server offers, pinned alone.
for type in ED25519:ssh-ed25519 RSA:rsa-sha2-512 ECDSA:ecdsa-sha2-nistp256; do
    variable="CORVANE_TEST_SSH_HOST_KEY_${type%%:*}_PUB"
    echo "[$host]:$port $(cut -d' ' -f1,2 "${!variable}")" >"$work/known_hosts"
    expect_success "host key ${type#*:} matches $variable" ssh "${client_options[@]}" -p "$port" \
        -o UserKnownHostsFile="$work/known_hosts" -o HostKeyAlgorithms="${type#*:}" "${key_options[@]}" \
        "$user@$host" true
done

# SFTP and scp into the scratch folder.
remote="$CORVANE_TEST_SSH_SCRATCH/smoke-$$"
head -c 100000 /dev/urandom >"$work/payload"
cat >"$work/batch" <<EOF
put $work/payload $remote.sftp
ls -l $remote.sftp
get $remote.sftp $work/payload.sftp
rm $remote.sftp
EOF
expect_success "SFTP upload, listing and download" sftp "${client_options[@]}" "${key_options[@]}" -P "$port" \
    -b "$work/batch" "$user@$host"
expect_success "SFTP round trip keeps the content" cmp "$work/payload" "$work/payload.sftp"
expect_success "scp (legacy protocol) upload" scp -O "${client_options[@]}" "${key_options[@]}" -P "$port" \
    "$work/payload" "$user@$host:$remote.scp"
remote_copy_matches() {
    local remote_sum
    remote_sum="$(ssh "${client_options[@]}" "${key_options[@]}" -p "$port" "$user@$host" \
        "sha256sum <$remote.scp && rm $remote.scp")"
    [[ $remote_sum == "$(sha256sum <"$work/payload")" ]]
}
expect_success "exec channel sees the scp upload" remote_copy_matches

# The jump target, through a direct-tcpip channel of the main sshd.
printf -v proxy '%q ' ssh "${client_options[@]}" "${key_options[@]}" -p "$port" -W %h:%p "$user@$host"
expect_success "sign-in on the jump target through the main sshd" ssh "${client_options[@]}" "${key_options[@]}" \
    -o ProxyCommand="$proxy" -p "$CORVANE_TEST_JUMP_TARGET_PORT" "$user@$CORVANE_TEST_JUMP_TARGET_HOST" true
expect_in_file "main sshd logs the forwarding" "$CORVANE_TEST_SSH_LOG" \
    "target $CORVANE_TEST_JUMP_TARGET_HOST port $CORVANE_TEST_JUMP_TARGET_PORT"
expect_in_file "jump target logs the forwarded connection" "$CORVANE_TEST_JUMP_TARGET_LOG" \
    "on $CORVANE_TEST_JUMP_TARGET_HOST port $CORVANE_TEST_JUMP_TARGET_PORT"
expect_failure "forwarding to any other target is refused" ssh "${client_options[@]}" "${key_options[@]}" \
    -p "$port" -W "$host:$port" "$user@$host"
expect_in_file "main sshd logs the refused forwarding" "$CORVANE_TEST_SSH_LOG" \
    "to connect to host $host port $port, but the request was denied"
expect_secret_absent "$CORVANE_TEST_SSH_PASSWORD_FILE" "$CORVANE_TEST_SSH_LOG" "$CORVANE_TEST_JUMP_TARGET_LOG"
