package org.huemunch;

/** A host activity that counts the game's calls, for the bridge tests. */
public final class AppActivity {
    public static int showAdCalls;
    public static int hideAdCalls;
    /** When set, the next hideAd throws after counting. */
    public static boolean hideAdThrows;

    public static void showAd() {
        showAdCalls++;
    }

    public static void hideAd() {
        hideAdCalls++;
        if (hideAdThrows) {
            hideAdThrows = false;
            throw new IllegalStateException("hideAd failed on purpose");
        }
    }

    /** Same name, other signature: a lookup of "(I)V" must not find the "()V" one. */
    public static void showAd(String placement) {
        showAdCalls += 100;
    }

    /** Not static: a static lookup must not find it. */
    public void instanceOnly() {}
}
