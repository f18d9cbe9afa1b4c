#!/usr/bin/env bash
# Builds the Android package HueMunch.apk: the app's activity (android/) with
# the game's web build in its assets, from Debian packages alone.
#
#   tools/android-apk.sh [--scores URL] [SITE [OUT]]
#     --scores URL  the leaderboards' service the app sends games to and reads
#                   boards from (an https:// URL whose service allows the app's
#                   origin, https://appassets.androidplatform.net; http:// for
#                   one on your own network); only then does the app ask for the
#                   INTERNET permission, and its requests to that origin alone
#                   go to the network. Without it the app has no leaderboards.
#     SITE  the web site to carry (default: build/web/site, the web build's)
#     OUT   where HueMunch.apk and the files made on the way go (default: build/android)
#
# Debian 12 has the packaging tools (aapt2, zipalign, apksigner) and the
# framework resources to link against, but no Android API stubs and no dex
# compiler; those two come from Debian 11 (libandroid-23-java, dalvik-exchange),
# fetched once through a private APT configuration and unpacked with dpkg -x
# into a cache outside the build tree, so the system's packages stay as they
# are. Environment:
#   HUEMUNCH_ANDROID_CACHE  that cache (default: ~/.cache/huemunch/android)
#
# The package is signed with a debug key made here, at the first build, and
# kept in OUT so that a later build installs over an earlier one.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
scores=
if [[ ${1:-} == --scores || ${1:-} == --scores=* ]]; then
  if [[ $1 == --scores=* ]]; then scores=${1#--scores=}; shift; else scores=${2:-}; shift 2 || true; fi
  # The URL goes into the manifest as it is: nothing but a plain http(s) URL
  # with a host (a name, an IPv4 address or a bracketed IPv6 one), an
  # optional port and path. In a bracket expression ']' stands first and '-'
  # last, the only places they are taken as themselves.
  url_pattern='^https?://([A-Za-z0-9.-]+|\[[0-9A-Fa-f:.]+\])(:[0-9]{1,5})?(/[]A-Za-z0-9.:_~/[-]*)?$'
  [[ $scores =~ $url_pattern ]] ||
    { echo "android-apk: --scores wants an http:// or https:// URL, not '$scores'" >&2; exit 2; }
fi
site=$(realpath -m "${1:-$top/build/web/site}")
out=$(realpath -m "${2:-$top/build/android}")

min_sdk=24
# 35, not higher: from 36 on the system no longer sends Back to an activity
# that hasn't moved to the predictive-back callbacks, which API 23's stubs lack.
target_sdk=35

# The Debian 11 packages, by the exact versions this was built and checked with.
dx_version=10.0.0+r36-1
stubs_version=6.0.1+r72-6
old_release=bullseye

say() { echo "android-apk: $*" >&2; }
die() { say "$*"; exit 1; }

[[ -f $site/index.html ]] ||
  die "no web site at $site (no index.html): build the web version first, or name a site folder"

# --- Debian 12's tools -----------------------------------------------------------
. "$top/tools/packages.sh"
packages_install aapt zipalign apksigner android-framework-res librsvg2-bin openjdk-17-jdk-headless python3
framework_res=/usr/share/android-framework-res/framework-res.apk
[[ -f $framework_res ]] || die "no $framework_res"

# --- Debian 11's API stubs and dex compiler ------------------------------------------

cache_root=${HUEMUNCH_ANDROID_CACHE:-${XDG_CACHE_HOME:-${HOME:-$top/build}/.cache}/huemunch/android}
tools_dir=$cache_root/$old_release-dx_$dx_version-android_$stubs_version
if [[ ! -f $tools_dir/complete ]]; then
  mirror=$(debian_mirror) || die "can't tell the Debian archive from /etc/apt"
  say "fetching the Android API stubs and dx from Debian 11 ($mirror)"
  apt_dir=$(mktemp -d)
  trap 'rm -rf "$apt_dir"' EXIT
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.d" \
    "$apt_dir/preferences.d" "$apt_dir/debs"
  : >"$apt_dir/status"
  echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $old_release main" \
    >"$apt_dir/sources.list"
  apt_opts=(
    -o "Dir::Etc::sourcelist=$apt_dir/sources.list"
    -o "Dir::Etc::sourceparts=$apt_dir/sources.d"
    -o "Dir::Etc::preferencesparts=$apt_dir/preferences.d"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::State::status=$apt_dir/status"
    -o "Dir::Cache=$apt_dir/cache"
    -o "APT::Sandbox::User=root"
  )
  apt-get -qq "${apt_opts[@]}" update >&2 || die "can't read Debian 11's package lists from $mirror"
  (cd "$apt_dir/debs" &&
    apt-get -qq "${apt_opts[@]}" download "dalvik-exchange=$dx_version" "libandroid-23-java=$stubs_version" >&2) ||
    die "can't fetch dalvik-exchange $dx_version and libandroid-23-java $stubs_version"
  rm -rf "$tools_dir.part"
  mkdir -p "$tools_dir.part"
  for deb in "$apt_dir"/debs/*.deb; do
    dpkg -x "$deb" "$tools_dir.part"
  done
  touch "$tools_dir.part/complete"
  rm -rf "$tools_dir"
  mv "$tools_dir.part" "$tools_dir"
fi
android_jar=$tools_dir/usr/share/java/com.android.android-23.jar
dx_jar=$tools_dir/usr/share/java/com.android.dx-10.0.0.jar
[[ -f $android_jar && -f $dx_jar ]] || die "the cache at $tools_dir lacks android.jar or dx: remove it and build again"

# --- the package -----------------------------------------------------------------
version=$(sed -n 's/^project(huemunch VERSION \([0-9]*\)\.\([0-9]*\)\.\([0-9]*\).*/\1 \2 \3/p' "$top/CMakeLists.txt")
read -r major minor patch <<<"${version:-0 0 1}"
version_name="$major.$minor.$patch"
version_code=$((major * 10000 + minor * 100 + patch))

work=$out/work
rm -rf "$work"
mkdir -p "$work/classes" "$work/res" "$out"

# The activity: Java 8 class files against API 23's stubs, which dx turns into
# the one dex file. Lambdas would need a newer dex format, so the source has none.
javac -Xlint:all -Werror -source 8 -target 8 -encoding UTF-8 -bootclasspath "$android_jar" \
  -d "$work/classes" "$top/android/org/huemunch/AppActivity.java"
ln -sfn "$android_jar" "$work/android.jar" # for checks of the classes on a plain JVM
java -jar "$dx_jar" --dex --min-sdk-version="$min_sdk" --output="$work/classes.dex" "$work/classes"

# The launcher icon at the usual densities (48 dp), for Android 7; from
# Android 8 on an adaptive icon, whose two layers (108 dp, of which the
# launcher's mask shows the middle 72 dp at most, and a circle of 66 dp
# always) come from the icon's SVG: its tile's fill is the background, and
# everything on the tile the foreground, scaled to fit inside that circle.
python3 - "$top/assets/icon/huemunch.svg" "$work/icon" <<'LAYERS'
import os, re, sys
svg = open(sys.argv[1]).read()
os.makedirs(sys.argv[2], exist_ok=True)
defs = re.search(r'<defs>.*?</defs>', svg, re.S)
defs = defs.group(0) if defs else ''
body = svg[svg.index('>', svg.index('<svg')) + 1:svg.rindex('</svg>')].replace(defs, '')
tile = re.search(r'<rect\b[^>]*/>', body).group(0)
fill = re.search(r'fill="([^"]*)"', tile).group(1)
on_tile = body.replace(tile, '', 1)
width = float(re.search(r'viewBox="[\d.]+ [\d.]+ ([\d.]+)', svg).group(1))
# The art's farthest point from the middle is about 0.54 of the icon's width
# away (the corners of the candies): that goes to the circle's 33 dp.
scale = 33 / (0.54 * width)
shift = (108 - width * scale) / 2
head = '<svg xmlns="http://www.w3.org/2000/svg" width="108" height="108" viewBox="0 0 108 108">'
with open(os.path.join(sys.argv[2], 'background.svg'), 'w') as f:
    f.write(f'{head}{defs}<rect width="108" height="108" fill="{fill}"/></svg>\n')
with open(os.path.join(sys.argv[2], 'foreground.svg'), 'w') as f:
    f.write(f'{head}{defs}<g transform="translate({shift:.3f} {shift:.3f}) scale({scale:.4f})">{on_tile}</g></svg>\n')
LAYERS
for density in mdpi:2 hdpi:3 xhdpi:4 xxhdpi:6 xxxhdpi:8; do # dp in half pixels
  dir=$work/res/mipmap-${density%%:*}
  mkdir -p "$dir"
  half=${density##*:}
  rsvg-convert -w $((48 * half / 2)) -h $((48 * half / 2)) "$top/assets/icon/huemunch.svg" -o "$dir/ic_launcher.png"
  for layer in foreground background; do
    rsvg-convert -w $((108 * half / 2)) -h $((108 * half / 2)) "$work/icon/$layer.svg" -o "$dir/ic_launcher_$layer.png"
  done
done
mkdir -p "$work/res/mipmap-anydpi-v26"
cat >"$work/res/mipmap-anydpi-v26/ic_launcher.xml" <<'ADAPTIVE'
<?xml version="1.0" encoding="utf-8"?>
<adaptive-icon xmlns:android="http://schemas.android.com/apk/res/android">
    <background android:drawable="@mipmap/ic_launcher_background" />
    <foreground android:drawable="@mipmap/ic_launcher_foreground" />
</adaptive-icon>
ADAPTIVE
aapt2 compile --dir "$work/res" -o "$work/res.zip"

# The site goes in as the assets, exactly as the web build made it; its
# folders and file names are the page's URLs.
# With a scores service, the manifest names it for the activity and asks for
# the network; without one it stays as it is, asking for nothing.
manifest=$top/android/AndroidManifest.xml
if [[ -n $scores ]]; then
  manifest=$work/AndroidManifest.xml
  # A plain-http service (one on the player's own network) needs the
  # system's leave to talk to it in the clear; https needs nothing more.
  cleartext=
  [[ $scores == http://* ]] && cleartext='\n        android:usesCleartextTraffic="true"'
  sed -e 's|^    <application$|    <uses-permission android:name="android.permission.INTERNET" />\n\n    <application'"$cleartext"'|' \
    -e "s|^        <activity$|        <meta-data android:name=\"org.huemunch.SCORES_URL\" android:value=\"$scores\" />\n\n        <activity|" \
    "$top/android/AndroidManifest.xml" > "$manifest"
  grep -q 'org.huemunch.SCORES_URL' "$manifest" || die "could not name the scores service in the manifest"
fi
aapt2 link -o "$work/unaligned.apk" -I "$framework_res" \
  --manifest "$manifest" \
  --min-sdk-version "$min_sdk" --target-sdk-version "$target_sdk" \
  --version-code "$version_code" --version-name "$version_name" \
  -A "$site" "$work/res.zip"
# aapt2 leaves out files it takes for tool litter (names starting with a dot,
# folders starting with an underscore); the page would miss them.
left_out=$(comm -23 <(cd "$site" && find . -type f -printf '%P\n' | sort) \
  <(unzip -Z1 "$work/unaligned.apk" 'assets/*' | sed 's|^assets/||' | sort))
[[ -z $left_out ]] || die "the package would lack these files of the site: $(echo $left_out)"
(cd "$work" && aapt add unaligned.apk classes.dex >/dev/null)
zipalign -p -f 4 "$work/unaligned.apk" "$work/aligned.apk"

keystore=$out/debug.keystore
if [[ ! -f $keystore ]]; then
  say "making a debug signing key in $keystore"
  keytool -genkeypair -noprompt -keystore "$keystore" -storetype PKCS12 \
    -storepass android -keypass android -alias huemunch-debug \
    -keyalg RSA -keysize 2048 -validity 10000 -dname "CN=Hue Munch debug" >/dev/null 2>&1 ||
    die "keytool could not make $keystore"
fi
apksigner sign --ks "$keystore" --ks-pass pass:android --ks-key-alias huemunch-debug \
  --out "$out/HueMunch.apk" "$work/aligned.apk"
rm -f "$out/HueMunch.apk.idsig"
say "built $out/HueMunch.apk ($(stat -c %s "$out/HueMunch.apk") bytes)"
