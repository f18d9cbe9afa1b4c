# Sourced by the set-up scripts (tools/setup.sh, tools/web-deps.sh,
# tools/android-apk.sh): installing the Debian packages they lack, and the
# Debian archive this machine installs from.
#
#   packages_install ARG...   installs what is missing of the packages named:
#                             an ARG that is a file is a package list (one a
#                             line, '#' comments), any other a package's name
#   debian_sources CODENAME TYPE   this machine's APT entries for CODENAME and
#                             its updates and security suites, as deb822
#                             stanzas of TYPE (deb, deb-src)
#   debian_mirror             the URI of the Debian archive of this release

# The packages of the lists and names given, one a line.
packages_named() {
  local arg
  for arg in "$@"; do
    if [[ $arg == */* ]]; then
      sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$arg"
    else
      echo "$arg"
    fi
  done
}

# The ones of those that are not installed, one a line; one dpkg-query for all.
packages_missing() {
  local -a wanted
  mapfile -t wanted < <(packages_named "$@" | sort -u)
  ((${#wanted[@]})) || return 0
  comm -23 <(printf '%s\n' "${wanted[@]}") \
    <(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null |
      awk '$NF == "installed" && $(NF - 1) == "ok" { sub(/:.*/, "", $1); print $1 }' | sort -u)
}

packages_install() {
  local -a missing
  mapfile -t missing < <(packages_missing "$@")
  ((${#missing[@]})) || return 0
  echo "packages: installing ${missing[*]}" >&2
  local sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  $sudo apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

debian_sources() {
  python3 - "$1" "$2" <<'EOF'
# The system's Debian entries of one release (its own suite and the ones
# named after it: updates, security), in both of APT's formats.
import glob, re, sys
codename, kind = sys.argv[1], sys.argv[2]
out = []
def keep(suites):
    return suites and all(s.startswith(codename) for s in suites)
def stanza(uris, suites, components, signed):
    s = ['Types: ' + kind, 'URIs: ' + uris, 'Suites: ' + suites, 'Components: ' + components]
    if signed:
        s.append('Signed-By: ' + signed)
    out.append('\n'.join(s))
for path in sorted(glob.glob('/etc/apt/sources.list.d/*.sources')):
    for block in re.split(r'\n\s*\n', open(path).read()):
        fields = {}
        for line in block.splitlines():
            if line.startswith('#') or ':' not in line or line[0].isspace():
                continue
            k, v = line.split(':', 1)
            fields[k.strip().lower()] = v.strip()
        if 'deb' not in fields.get('types', '').split():
            continue
        if fields.get('enabled', 'yes').lower() == 'no':
            continue
        if not keep(fields.get('suites', '').split()):
            continue
        stanza(fields['uris'], fields['suites'], fields.get('components', 'main'), fields.get('signed-by'))
for path in ['/etc/apt/sources.list'] + sorted(glob.glob('/etc/apt/sources.list.d/*.list')):
    try:
        lines = open(path).read().splitlines()
    except OSError:
        continue
    for line in lines:
        m = re.match(r'\s*deb\s+(\[[^\]]*\]\s+)?(\S+)\s+(\S+)\s+(.*)', line)
        if m and keep([m.group(3)]):
            signed = re.search(r'signed-by=(\S+?)\]?(\s|$)', m.group(1) or '')
            stanza(m.group(2), m.group(3), m.group(4).strip(), signed and signed.group(1).rstrip(']'))
print('\n\n'.join(out))
EOF
}

debian_mirror() {
  local codename uri
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  # The entry of the release's own suite (not its security archive).
  uri=$(debian_sources "$codename" deb | awk -v s="$codename" '
    /^URIs:/ { split($0, u, " "); uri = u[2] }
    /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == s) { print uri; exit } }')
  [[ -n $uri ]] || return 1
  echo "${uri%/}"
}
