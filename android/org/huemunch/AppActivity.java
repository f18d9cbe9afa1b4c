package org.huemunch;

import android.app.Activity;
import android.content.Context;
import android.content.pm.ApplicationInfo;
import android.content.pm.PackageManager;
import android.content.res.AssetManager;
import android.net.Uri;
import android.os.Bundle;
import android.os.Handler;
import android.os.Looper;
import android.os.Vibrator;
import android.util.Log;
import android.view.View;
import android.view.WindowManager;
import android.webkit.ConsoleMessage;
import android.webkit.JavascriptInterface;
import android.webkit.ValueCallback;
import android.webkit.WebChromeClient;
import android.webkit.WebResourceRequest;
import android.webkit.WebResourceResponse;
import android.webkit.WebSettings;
import android.webkit.WebView;
import android.webkit.WebViewClient;
import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.UnsupportedEncodingException;
import java.net.URI;
import java.net.URISyntaxException;
import java.net.URLEncoder;
import java.util.HashMap;
import java.util.Locale;
import java.util.Map;

/**
 * The app's one activity. It plays the web build of the game, carried in the
 * package's assets, in a WebView that fills the screen, and it is the host the
 * game asks to show and hide an advertisement.
 *
 * The page is served from a fixed https origin that never reaches the network:
 * every request to it is answered from the assets. A file:// page would have
 * no localStorage of its own and couldn't stream its WebAssembly, and the
 * origin's storage is what keeps the best scores from one run to the next.
 */
public final class AppActivity extends Activity {
    private static final String TAG = "HueMunch";

    /** The page's origin; its storage holds the stored keys, so it never changes. */
    static final String SITE_HOST = "appassets.androidplatform.net";
    static final String SITE_ORIGIN = "https://" + SITE_HOST;
    static final String START_URL = SITE_ORIGIN + "/index.html";

    /** The name under which the page finds this activity. */
    static final String PAGE_BRIDGE_NAME = "HueMunchAndroid";
    /** The manifest's name for the leaderboards' service, when the build gave one. */
    static final String SCORES_META = "org.huemunch.SCORES_URL";

    private static final Handler uiThread = new Handler(Looper.getMainLooper());

    /** How long a miss buzzes the phone. */
    static final long BUZZ_MILLISECONDS = 60;

    private static Vibrator vibrator;

    private WebView webView;
    private boolean gameEnded;

    // The game calls these from its own thread (on the page, from the
    // WebView's bridge thread); what an advertisement does with the screen
    // belongs on the UI thread, so that is where they run.

    public static void showAd() {
        uiThread.post(new Runnable() {
            @Override
            public void run() {
                Log.i(TAG, "host: showAd");
            }
        });
    }

    public static void hideAd() {
        uiThread.post(new Runnable() {
            @Override
            public void run() {
                Log.i(TAG, "host: hideAd");
            }
        });
    }

    /**
     * A miss. The WebView has no vibration of its own for the page, so the
     * page calls this through its bridge; a phone without a vibrator does
     * nothing.
     */
    public static void buzz() {
        Vibrator v = vibrator;
        if (v != null && v.hasVibrator()) {
            // The one-shot form that every level since API 1 has (the
            // package is built against API 23, which has no VibrationEffect).
            v.vibrate(BUZZ_MILLISECONDS);
        }
    }

    @Override
    protected void onCreate(Bundle savedInstanceState) {
        super.onCreate(savedInstanceState);
        vibrator = (Vibrator) getApplicationContext().getSystemService(Context.VIBRATOR_SERVICE);
        getWindow().addFlags(WindowManager.LayoutParams.FLAG_KEEP_SCREEN_ON
                | WindowManager.LayoutParams.FLAG_FULLSCREEN);

        webView = new WebView(this);
        WebSettings settings = webView.getSettings();
        settings.setJavaScriptEnabled(true);
        settings.setDomStorageEnabled(true);
        settings.setAllowFileAccess(false);
        settings.setAllowContentAccess(false);
        settings.setSupportZoom(false);
        settings.setBuiltInZoomControls(false);
        settings.setTextZoom(100);
        // The game's sounds start with the game, not at the first touch.
        settings.setMediaPlaybackRequiresUserGesture(false);
        String scores = scoresUrl();
        if (scores != null && scores.startsWith("http://")) {
            // A service on the player's own network, named by the build: the
            // page (https) may call it, and nothing else off the app.
            settings.setMixedContentMode(WebSettings.MIXED_CONTENT_ALWAYS_ALLOW);
        }
        webView.setWebViewClient(new PackagedSite(getAssets(), scores));
        webView.setWebChromeClient(new WebChromeClient() {
            @Override
            public boolean onConsoleMessage(ConsoleMessage message) {
                Log.i(TAG, message.message());
                return true;
            }
        });
        webView.addJavascriptInterface(new PageBridge(), PAGE_BRIDGE_NAME);
        setContentView(webView);
        hideSystemBars();

        // A fresh activity is a fresh game, as a fresh process would be;
        // what the player has earned is in the origin's storage.
        webView.loadUrl(startUrl(scores));
    }

    /** The leaderboards' service the build named, or null. */
    private String scoresUrl() {
        try {
            ApplicationInfo info = getPackageManager().getApplicationInfo(getPackageName(), PackageManager.GET_META_DATA);
            String scores = info.metaData == null ? null : info.metaData.getString(SCORES_META);
            if (scores != null && !scores.isEmpty()) return scores;
        } catch (PackageManager.NameNotFoundException e) {
            Log.w(TAG, "no leaderboards: " + e);
        }
        return null;
    }

    /** The page, told where the leaderboards' service is when the build named one. */
    private static String startUrl(String scores) {
        if (scores == null) return START_URL;
        try {
            return START_URL + "?scores=" + URLEncoder.encode(scores, "UTF-8");
        } catch (UnsupportedEncodingException e) {
            Log.w(TAG, "no leaderboards: " + e);
            return START_URL;
        }
    }

    @Override
    public void onWindowFocusChanged(boolean hasFocus) {
        super.onWindowFocusChanged(hasFocus);
        if (hasFocus) {
            hideSystemBars();
        }
    }

    @Override
    protected void onPause() {
        // The game is told first, while the page still runs normally.
        callGame("background");
        webView.onPause();
        super.onPause();
    }

    @Override
    protected void onResume() {
        super.onResume();
        webView.onResume();
        callGame("foreground");
    }

    @Override
    public void onBackPressed() {
        if (gameEnded) {
            finish();
            return;
        }
        // Back is the game's Back key; the game hides the advertisement and
        // ends, and the page tells us through gameEnded(). A page with no
        // running game to give it to (still loading, or it failed) leaves at once.
        webView.evaluateJavascript(
                "(function () { var g = window.HueMunch;"
                        + " if (!g || typeof g.back !== 'function' || g.running === false) return false;"
                        + " g.back(); return true; })()",
                new ValueCallback<String>() {
                    @Override
                    public void onReceiveValue(String handled) {
                        if (!"true".equals(handled)) {
                            finish();
                        }
                    }
                });
    }

    @Override
    protected void onDestroy() {
        if (webView != null) {
            webView.removeJavascriptInterface(PAGE_BRIDGE_NAME);
            webView.destroy();
            webView = null;
        }
        super.onDestroy();
    }

    /** Calls a lifecycle handler of the page's game object, if the page has one yet. */
    private void callGame(String handler) {
        if (webView == null) {
            return;
        }
        webView.evaluateJavascript("window.HueMunch && typeof window.HueMunch." + handler
                + " === 'function' && window.HueMunch." + handler + "()", null);
    }

    private void hideSystemBars() {
        webView.setSystemUiVisibility(View.SYSTEM_UI_FLAG_LAYOUT_STABLE
                | View.SYSTEM_UI_FLAG_LAYOUT_HIDE_NAVIGATION
                | View.SYSTEM_UI_FLAG_LAYOUT_FULLSCREEN
                | View.SYSTEM_UI_FLAG_HIDE_NAVIGATION
                | View.SYSTEM_UI_FLAG_FULLSCREEN
                | View.SYSTEM_UI_FLAG_IMMERSIVE_STICKY);
    }

    /**
     * What the page reaches as window.HueMunchAndroid: only the methods marked
     * for it, called on the WebView's bridge thread.
     */
    public final class PageBridge {
        @JavascriptInterface
        public void showAd() {
            AppActivity.showAd();
        }

        @JavascriptInterface
        public void hideAd() {
            AppActivity.hideAd();
        }

        @JavascriptInterface
        public void buzz() {
            AppActivity.buzz();
        }

        @JavascriptInterface
        public void gameEnded() {
            runOnUiThread(new Runnable() {
                @Override
                public void run() {
                    gameEnded = true;
                    finish();
                }
            });
        }
    }

    /**
     * What becomes of each request the page makes, from its URL alone (kept
     * apart from the WebView's classes, so that it runs anywhere).
     */
    static final class RequestRule {
        /** The scores service's origin, the one place off the app that requests may go; null for none. */
        private final String scoresOrigin;

        RequestRule(String scoresUrl) {
            this.scoresOrigin = originOf(scoresUrl);
        }

        /** What becomes of a request the page makes, worked out from its URL alone. */
        static final class Answer {
            final int status;
            final String reason;
            final String asset; // the file answering it, or null for a refusal
            final String type;

            Answer(int status, String reason, String asset, String type) {
                this.status = status;
                this.reason = reason;
                this.asset = asset;
                this.type = type;
            }
        }

        /**
         * The rule for every request: null lets it through (data: and blob:
         * URLs, and the scores service's origin, which goes to the network);
         * the page's origin is answered from the assets; anything else is
         * refused with a 403.
         */
        Answer answer(String url) {
            URI uri;
            try {
                uri = new URI(url);
            } catch (URISyntaxException e) {
                return new Answer(403, "refused a request off the app", null, null);
            }
            String scheme = uri.getScheme() == null ? "" : uri.getScheme().toLowerCase(Locale.ROOT);
            if (!"https".equals(scheme) && !"http".equals(scheme)) {
                return null; // data: and blob: URLs are the WebView's own business
            }
            String origin = originOf(url);
            if (scoresOrigin != null && scoresOrigin.equals(origin)) {
                return null;
            }
            if (!SITE_ORIGIN.equals(origin)) {
                return new Answer(403, "refused a request off the app", null, null);
            }
            String path = PackagedSite.assetPath(uri.getRawPath() == null ? null : uri.getPath());
            if (path == null) {
                return new Answer(404, "no such file in the app", null, null);
            }
            return new Answer(200, "OK", path, PackagedSite.typeOf(path));
        }

        /**
         * "scheme://host[:port]" of an http(s) URL, in lower case and without
         * the scheme's own port, so that two spellings of one origin compare
         * equal; null for anything else.
         */
        static String originOf(String url) {
            if (url == null) {
                return null;
            }
            URI uri;
            try {
                uri = new URI(url.trim());
            } catch (URISyntaxException e) {
                return null;
            }
            String scheme = uri.getScheme() == null ? "" : uri.getScheme().toLowerCase(Locale.ROOT);
            String host = uri.getHost();
            if (!("https".equals(scheme) || "http".equals(scheme)) || host == null || host.isEmpty()
                    || uri.getRawUserInfo() != null) {
                return null;
            }
            int port = uri.getPort();
            boolean usual = port == -1 || ("https".equals(scheme) && port == 443) || ("http".equals(scheme) && port == 80);
            return scheme + "://" + host.toLowerCase(Locale.ROOT) + (usual ? "" : ":" + port);
        }
    }

    /**
     * Answers every request to the page's origin from the package's assets,
     * lets the requests to the leaderboards' service (when the build named
     * one) go to the network, and refuses the rest of the web: the game plays
     * offline, and goes nowhere else.
     */
    static final class PackagedSite extends WebViewClient {
        private static final Map<String, String> TYPES = new HashMap<>();

        static {
            TYPES.put("html", "text/html");
            TYPES.put("js", "text/javascript");
            TYPES.put("mjs", "text/javascript");
            TYPES.put("wasm", "application/wasm");
            TYPES.put("json", "application/json");
            TYPES.put("webmanifest", "application/manifest+json");
            TYPES.put("css", "text/css");
            TYPES.put("txt", "text/plain");
            TYPES.put("png", "image/png");
            TYPES.put("svg", "image/svg+xml");
            TYPES.put("ico", "image/x-icon");
            TYPES.put("ttf", "font/ttf");
            TYPES.put("woff2", "font/woff2");
        }

        private final AssetManager assets;
        private final RequestRule rule;

        PackagedSite(AssetManager assets, String scoresUrl) {
            this.assets = assets;
            this.rule = new RequestRule(scoresUrl);
        }

        @Override
        public WebResourceResponse shouldInterceptRequest(WebView view, WebResourceRequest request) {
            RequestRule.Answer answer = rule.answer(request.getUrl().toString());
            if (answer == null) {
                return null; // the WebView's own business, or the scores service's
            }
            if (answer.asset == null) {
                Log.w(TAG, answer.reason + ": " + request.getUrl());
                return empty(answer.status, answer.reason);
            }
            try {
                InputStream in = assets.open(answer.asset);
                Map<String, String> headers = new HashMap<>();
                headers.put("Cache-Control", "no-cache");
                String encoding = answer.type.startsWith("text/") || answer.type.endsWith("json") ? "utf-8" : null;
                return new WebResourceResponse(answer.type, encoding, 200, "OK", headers, in);
            } catch (IOException e) {
                Log.w(TAG, "no such file in the app: " + answer.asset);
                return empty(404, "Not Found");
            }
        }

        @Override
        public boolean shouldOverrideUrlLoading(WebView view, String url) {
            // The page never leaves its origin.
            Uri uri = Uri.parse(url);
            return !("https".equals(uri.getScheme()) && SITE_HOST.equals(uri.getHost()));
        }

        /** The asset for a URL path: the site's folders as they are, index.html for a folder. */
        static String assetPath(String urlPath) {
            String path = urlPath == null ? "" : urlPath;
            while (path.startsWith("/")) {
                path = path.substring(1);
            }
            if (path.isEmpty() || path.endsWith("/")) {
                path += "index.html";
            }
            for (String part : path.split("/")) {
                if (part.isEmpty() || part.equals(".") || part.equals("..")) {
                    return null;
                }
            }
            return path;
        }

        static String typeOf(String path) {
            int dot = path.lastIndexOf('.');
            String type = dot < 0 ? null : TYPES.get(path.substring(dot + 1).toLowerCase(Locale.ROOT));
            return type != null ? type : "application/octet-stream";
        }

        private static WebResourceResponse empty(int status, String reason) {
            return new WebResourceResponse("text/plain", "utf-8", status, reason,
                    new HashMap<String, String>(), new ByteArrayInputStream(new byte[0]));
        }
    }
}
