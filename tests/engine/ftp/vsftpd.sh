# shellcheck shell=bash
# vsftpd_conf PORT [SETTING...]: prints a vsftpd configuration: anonymous users on 127.0.0.2:PORT,
# served $work/ftp (made here, with $work/empty for vsftpd's chroot), the SETTINGs (name=value) after.
vsftpd_conf() {
    mkdir -p "$work/ftp" "$work/empty"
    chmod 755 "$work" "$work/ftp"
    cat <<CONF
listen=YES
listen_address=127.0.0.2
listen_port=$1
background=NO
anonymous_enable=YES
local_enable=NO
anon_root=$work/ftp
secure_chroot_dir=$work/empty
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
xferlog_enable=NO
CONF
    shift
    [ $# -eq 0 ] || printf '%s\n' "$@"
}

# vsftpd_tls FORCE-DATA CERT KEY: the settings for implicit TLS with the certificate and key; FORCE-DATA
# (YES or NO) says whether anonymous data connections must be protected.
vsftpd_tls() {
    printf '%s\n' ssl_enable=YES implicit_ssl=YES allow_anon_ssl=YES "force_anon_data_ssl=$1" \
        force_anon_logins_ssl=NO "rsa_cert_file=$2" "rsa_private_key_file=$3" ssl_ciphers=HIGH
}
