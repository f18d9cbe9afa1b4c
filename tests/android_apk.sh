#!/usr/bin/env bash
# The Android package, built by tools/android-apk.sh and looked at with the
# tools a store or a phone would use: it is signed and aligned, it says what
# app and activity it is, its dex holds the activity the game calls, and its
# assets are exactly the web site it was given and nothing else of size.
# The native build checks it around the small stand-in site under
# tests/android/site; the web build's tests run it on the real site.
# $1: the huemunch executable (the package goes into its folder's android/),
# or HUEMUNCH_SITE and HUEMUNCH_ANDROID_OUT: the site, and where the package goes.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
site=${HUEMUNCH_SITE:-$top/tests/android/site}
out=${HUEMUNCH_ANDROID_OUT:-$(dirname "${1:?the huemunch executable, or HUEMUNCH_ANDROID_OUT}")/android}
apk=$out/HueMunch.apk

fail=0
check() { # what, then the command that must succeed
  local what=$1
  shift
  if ! "$@"; then
    echo "FAIL: $what" >&2
    fail=1
  fi
}

echo "site: $site"
if ! "$top/tools/android-apk.sh" "$site" "$out"; then
  echo "FAIL: the package didn't build" >&2
  exit 1
fi

# What a phone refuses to install for an app of this target level: no v2
# signature, or a resource table that is compressed or unaligned.
signature=$(apksigner verify --verbose "$apk")
check "apksigner verify" test $? -eq 0
check "signed with the v2 scheme" grep -q "^Verified using v2 scheme (APK Signature Scheme v2): true$" <<<"$signature"
check "zip entries aligned for the package manager" zipalign -c -p 4 "$apk"
check "resources.arsc stored uncompressed" bash -c 'unzip -Zl "$1" resources.arsc | grep -q " stor "' _ "$apk"

# (Density 65534 is "any": the adaptive icon's.)
badging=$(aapt2 dump badging "$apk")
for line in \
  "^package: name='org\.huemunch' " \
  "^launchable-activity: name='org\.huemunch\.AppActivity'" \
  "^application-label:'Hue Munch'$" \
  "^sdkVersion:'24'$" \
  "^targetSdkVersion:'35'$" \
  "uses-feature: name='android\.hardware\.screen\.landscape'" \
  "^densities: '160' '240' '320' '480' '640' '65534'$"; do
  check "badging has $line" grep -q -- "$line" <<<"$badging"
done
# The vibrator's permission, for the buzz on a miss, and nothing else.
check "only the vibrator's permission asked for" \
  test "$(grep "^uses-permission" <<<"$badging")" = "uses-permission: name='android.permission.VIBRATE'"

# The game calls the activity's static void showAd() and hideAd(); a
# same-named instance method (the page's bridge has those) wouldn't do.
dex=$(mktemp -d)
trap 'rm -rf "$dex"' EXIT
unzip -q -o "$apk" classes.dex -d "$dex"
dexdump "$dex/classes.dex" >"$dex/dump.txt"
methods=$(awk '
  /Class descriptor/ { inside = ($0 ~ /'"'"'Lorg\/huemunch\/AppActivity;'"'"'/) }
  inside && /Superclass/ { print "super", $NF }
  inside && /^ +name +:/ { name = $NF }
  inside && /^ +type +:/ { type = $NF }
  inside && /^ +access +:/ { print name, type, $0 }' "$dex/dump.txt")
check "AppActivity is an Activity" grep -q "^super 'Landroid/app/Activity;'" <<<"$methods"
for m in showAd hideAd buzz; do
  check "static void $m() in AppActivity" grep -Eq "^'$m' '\(\)V' .*0x0009 \(PUBLIC STATIC\)" <<<"$methods"
done

# The page's bridge: the class the activity hands to addJavascriptInterface.
# The WebView shows the page only the methods annotated @JavascriptInterface
# (and the annotation must survive into the dex), so every public method of
# it must carry the annotation; without them the page would find the bridge
# empty and Back would never close the app.
bridges=$(grep -o 'addJavascriptInterface(new [A-Za-z0-9_]*' "$top/android/org/huemunch/AppActivity.java" |
  awk '{ print "Lorg/huemunch/AppActivity$" $2 ";" }' | sort -u)
check "the activity hands the page a bridge" test -n "$bridges"
dexdump -a "$dex/classes.dex" >"$dex/annotations.txt"
for bridge in $bridges; do
  report=$(awk -v bridge="'$bridge'" '
    /^Class #[0-9]+ annotations:/ { n = $2 }
    /^Annotations on method #/ { m = $NF; gsub(/'"'"'/, "", m) }
    /^  VISIBILITY_RUNTIME Landroid\/webkit\/JavascriptInterface;/ { marked[n, m] = 1; m = "" }
    /^Class #[0-9]+ +-/ { c = $2; inside = 0; virtual = 0 }
    /Class descriptor/ { inside = ($NF == bridge) }
    inside && /^  Direct methods/ { virtual = 0 }
    inside && /^  Virtual methods/ { virtual = 1 }
    inside && virtual && /^      name +:/ { name = $NF; gsub(/'"'"'/, "", name) }
    inside && virtual && /^      access +:/ && /PUBLIC/ {
      print (marked[c, name] ? "marked" : "unmarked"), name
    }' "$dex/annotations.txt")
  check "the bridge $bridge has public methods" grep -q . <<<"$report"
  while read -r state name; do
    [[ -n $name ]] || continue
    check "the bridge's $name() carries @JavascriptInterface in the dex" test "$state" = marked
  done <<<"$report"
done

# The activity's URL-to-asset mapping, on a plain JVM.
mkdir -p "$dex/check"
if javac -Xlint:all -Werror -source 8 -target 8 -bootclasspath "$out/work/android.jar" \
    -cp "$out/work/classes" -d "$dex/check" "$top/tests/android/PackagedSiteCheck.java"; then
  check "URL paths map onto the assets" \
    java -cp "$dex/check:$out/work/classes:$out/work/android.jar" org.huemunch.PackagedSiteCheck
else
  echo "FAIL: tests/android/PackagedSiteCheck.java doesn't compile" >&2
  fail=1
fi

# The assets: the site's files by the same names and bytes, none missing
# and none added.
diff <(cd "$site" && find . -type f -printf '%P\n' | sort) \
  <(unzip -Z1 "$apk" 'assets/*' | sed 's|^assets/||' | sort) >"$dex/names.diff" ||
  { echo "FAIL: the assets aren't the site's files (< site, > package):" >&2; cat "$dex/names.diff" >&2; fail=1; }
while IFS= read -r -d '' f; do
  unzip -p "$apk" "assets/${f#./}" | cmp -s - "$site/$f" ||
    { echo "FAIL: assets/${f#./} differs from the site's" >&2; fail=1; }
done < <(cd "$site" && find . -type f -print0)

# The launcher icon: from Android 8 on an adaptive one, a background and a
# foreground layer at every density the plain icon has.
adaptive=$(aapt2 dump xmltree --file res/mipmap-anydpi-v26/ic_launcher.xml "$apk" 2>&1)
for element in adaptive-icon background foreground; do
  check "the adaptive icon has its $element" grep -q "E: $element " <<<"$adaptive"
done
for icon in $(unzip -Z1 "$apk" 'res/mipmap-*/ic_launcher.png'); do
  for layer in background foreground; do
    check "${icon%.png}_$layer.png beside $icon" bash -c 'unzip -Z1 "$1" "$2" >/dev/null 2>&1' _ "$apk" "${icon%.png}_$layer.png"
  done
done

# Beside the assets: the manifest, the resource table, the icons, the code
# and the signature, and they stay small.
others=$(unzip -Zl "$apk" | awk '$NF !~ /^assets\// && NF >= 9 && $1 ~ /^-/ { print $4, $NF }')
unexpected=$(awk '$2 !~ /^(AndroidManifest\.xml|resources\.arsc|classes\.dex|res\/mipmap-[a-z]+-v4\/ic_launcher(_background|_foreground)?\.png|res\/mipmap-anydpi-v26\/ic_launcher\.xml|META-INF\/.*)$/' <<<"$others")
check "nothing but the app's own files beside the assets: $unexpected" test -z "$unexpected"
extra=$(awk '{ s += $1 } END { print s + 0 }' <<<"$others")
echo "besides the site: $extra bytes"
check "the files beside the assets take $extra bytes, under 200000" test "$extra" -lt 200000

# --scores: the URLs it takes (it goes on, and stops at the missing site) and
# those it refuses before anything else.
for url in https://scores.example.net 'https://scores.example.net:8443/base/' http://192.168.1.20:8080 \
  'http://[::1]:8080/' https://a-b.example.net/x_y~z; do
  "$top/tools/android-apk.sh" --scores "$url" "$dex/no-site" "$dex/none" >/dev/null 2>"$dex/err"
  code=$?
  check "--scores takes $url (exit $code: $(head -c 200 "$dex/err"))" test $code -eq 1
done
for url in '' ftp://scores.example.net https:// 'https://:8080' scores.example.net 'https://a"b.net' \
  'https://a.net/x|y' 'https://a.net/&x' 'https://a.net/?x=1' 'https://a b.net' 'javascript:alert(1)' \
  'https://a.net/<x>' $'https://a.net\nb'; do
  "$top/tools/android-apk.sh" --scores "$url" "$site" "$dex/none" >/dev/null 2>&1
  code=$?
  check "--scores refuses '$url' (exit $code)" test $code -eq 2
done
check "nothing built for a refused URL" test ! -e "$dex/none"

# Built once with a service: the network's permission, the service named for
# the activity, and no cleartext for an https one.
scores_out=$out/with-scores
if "$top/tools/android-apk.sh" --scores https://scores.example.net:8443 "$site" "$scores_out" >/dev/null 2>"$dex/err"; then
  permissions=$(aapt2 dump badging "$scores_out/HueMunch.apk" | grep "^uses-permission" | sort)
  check "the vibrator's and the network's permissions with a service: $permissions" test "$permissions" = \
    "$(printf '%s\n' "uses-permission: name='android.permission.INTERNET'" "uses-permission: name='android.permission.VIBRATE'")"
  tree=$(aapt2 dump xmltree --file AndroidManifest.xml "$scores_out/HueMunch.apk")
  check "the manifest names the service" grep -q 'android:value(0x01010024)="https://scores.example.net:8443"' <<<"$tree"
  check "no cleartext for an https service" bash -c '! grep -q usesCleartextTraffic <<<"$1"' _ "$tree"
else
  echo "FAIL: the package with --scores didn't build: $(head -c 300 "$dex/err")" >&2
  fail=1
fi

exit $fail
