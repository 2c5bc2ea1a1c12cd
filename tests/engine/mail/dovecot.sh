# shellcheck shell=bash
# start_dovecot USER:BYTES...: dovecot's POP3 on 127.0.0.2 below $work, each user (password "pw")
# with one message of about BYTES of hex lines; sets $dport and $dovecot_dir, adds the pid to $pids.
# Needs root: dovecot runs its processes as its own users.
start_dovecot() {
    dport=$(free_port)
    dovecot_dir="$work/dovecot"
    local dv=$dovecot_dir mailbox name bytes
    mkdir -p "$dv/run"
    chmod 755 "$work"
    cat >"$dv/dovecot.conf" <<CONF
base_dir = $dv/run
state_dir = $dv/run
log_path = $dv/dovecot.log
protocols = pop3
listen = 127.0.0.2
ssl = no
disable_plaintext_auth = no
default_internal_user = dovecot
default_internal_group = dovecot
default_login_user = dovenull
first_valid_uid = 100
mail_location = maildir:$dv/mail/%u/Maildir
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $dv/passwd
}
userdb {
  driver = static
  args = uid=dovecot gid=dovecot home=$dv/mail/%u
}
service pop3-login {
  chroot =
  inet_listener pop3 {
    port = $dport
  }
}
service anvil {
  chroot =
}
CONF
    : >"$dv/passwd"
    for mailbox in "$@"; do
        name=${mailbox%%:*} bytes=${mailbox#*:}
        echo "$name:{PLAIN}pw" >>"$dv/passwd"
        mkdir -p "$dv/mail/$name/Maildir/"{cur,new,tmp}
        python3 - "$dv/mail/$name/Maildir/new/1.host" "$bytes" <<'PY'
import os, sys
body = os.urandom(int(sys.argv[2]) // 2).hex()
lines = [body[i:i + 76] for i in range(0, len(body), 76)]
open(sys.argv[1], "w").write("From: a@example.org\nSubject: big\n\n" + "\n".join(lines) + "\n")
PY
    done
    chown -R dovecot:dovecot "$dv/mail"
    dovecot -F -c "$dv/dovecot.conf" &
    pids+=($!)
    wait_listening "$dport" 10 || { echo "FAIL: dovecot did not start" >&2; cat "$dv/dovecot.log" >&2; return 1; }
}
