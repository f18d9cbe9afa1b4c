package org.huemunch;

/**
 * How the activity maps the page's URLs onto its assets, checked on a plain
 * JVM (against the API stubs, which is enough for these string functions).
 * Prints "N passed, M failed" and exits with status 1 on a failure.
 */
public final class PackagedSiteCheck {
    private static int passed;
    private static int failed;

    private static void expect(String what, String got, String wanted) {
        boolean ok = wanted == null ? got == null : wanted.equals(got);
        if (ok) {
            passed++;
        } else {
            failed++;
            System.out.println("FAIL: " + what + ": got " + got + ", expected " + wanted);
        }
    }

    public static void main(String[] args) {
        String[][] paths = {
            // URL path, asset (null: refused)
            {"/", "index.html"},
            {"", "index.html"},
            {null, "index.html"},
            {"/index.html", "index.html"},
            {"/huemunch.wasm", "huemunch.wasm"},
            {"/icons/", "icons/index.html"},
            {"/icons/icon-192.png", "icons/icon-192.png"},
            {"//hd1.data", "hd1.data"},
            {"/../secret", null},
            {"/icons/../index.html", null},
            {"/./index.html", null},
            {"/icons//icon.png", null},
        };
        for (String[] c : paths) {
            expect("asset for " + c[0], AppActivity.PackagedSite.assetPath(c[0]), c[1]);
        }

        String[][] types = {
            // The page streams its WebAssembly only when it comes as application/wasm.
            {"huemunch.wasm", "application/wasm"},
            {"index.html", "text/html"},
            {"huemunch.js", "text/javascript"},
            {"manifest.webmanifest", "application/manifest+json"},
            {"icons/ICON.PNG", "image/png"},
            {"hd2.data", "application/octet-stream"},
            {"LICENSE", "application/octet-stream"},
        };
        for (String[] c : types) {
            expect("type of " + c[0], AppActivity.PackagedSite.typeOf(c[0]), c[1]);
        }

        System.out.println(passed + " passed, " + failed + " failed");
        System.exit(failed == 0 ? 0 : 1);
    }
}
