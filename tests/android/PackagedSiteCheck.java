package org.huemunch;

/**
 * How the activity's request handler answers the page's URLs, checked on a
 * plain JVM (against the API stubs, which is enough: the rule takes a URL
 * and gives what becomes of it).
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

    private static String describe(AppActivity.RequestRule.Answer a) {
        if (a == null) return "network";
        return a.asset != null ? "asset " + a.asset : String.valueOf(a.status);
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

        // The handler itself, as the activity builds it from the package's
        // leaderboards URL: the site's origin from the assets, the service's
        // origin (however its URL is spelt) to the network, all else refused.
        AppActivity.RequestRule withScores = new AppActivity.RequestRule("https://Scores.Example.net:443/base/");
        AppActivity.RequestRule without = new AppActivity.RequestRule(null);
        String[][] requests = {
            // URL, with a service, without one ("network", "asset PATH" or the status)
            {"https://appassets.androidplatform.net/index.html", "asset index.html", "asset index.html"},
            {"https://APPASSETS.androidplatform.net/", "asset index.html", "asset index.html"},
            {"https://appassets.androidplatform.net/../x", "404", "404"},
            {"http://appassets.androidplatform.net/index.html", "403", "403"},
            {"https://scores.example.net/api/v1/games", "network", "403"},
            {"https://scores.example.net:443/api/v1/boards/2?top=10", "network", "403"},
            {"https://scores.example.net:8443/api/v1/games", "403", "403"},
            {"http://scores.example.net/api/v1/games", "403", "403"},
            {"https://user@scores.example.net/api/v1/games", "403", "403"},
            {"https://scores.example.net.evil.test/", "403", "403"},
            {"https://example.com/", "403", "403"},
            {"data:text/plain,hi", "network", "network"},
            {"blob:https://appassets.androidplatform.net/1234", "network", "network"},
        };
        for (String[] c : requests) {
            expect("with a service, " + c[0], describe(withScores.answer(c[0])), c[1]);
            expect("without one, " + c[0], describe(without.answer(c[0])), c[2]);
        }
        AppActivity.RequestRule local = new AppActivity.RequestRule("http://127.0.0.1:8080");
        expect("a service on loopback", describe(local.answer("http://127.0.0.1:8080/api/v1/games")), "network");
        expect("another port of it", describe(local.answer("http://127.0.0.1:8081/api/v1/games")), "403");

        System.out.println(passed + " passed, " + failed + " failed");
        System.exit(failed == 0 ? 0 : 1);
    }
}
