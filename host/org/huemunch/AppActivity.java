package org.huemunch;

/**
 * The desktop stand-in for the Android activity that hosts the game's native
 * library. It loads libhuemunch.so, hands it the command line and answers the
 * game's advertisement and buzz calls by saying on standard error what a phone would show.
 */
public final class AppActivity {
    private AppActivity() {}

    /** Runs the game on this thread with the executable's command line; returns its exit status. */
    static native int run(String[] args);

    public static void main(String[] args) {
        // -Dhuemunch.library names the library file; without it the usual
        // java.library.path lookup applies.
        String library = System.getProperty("huemunch.library");
        try {
            if (library != null && !library.isEmpty()) {
                System.load(library);
            } else {
                System.loadLibrary("huemunch");
            }
        } catch (UnsatisfiedLinkError | SecurityException e) {
            System.err.println("huemunch-host: can't load the game library: " + e.getMessage());
            System.exit(1);
        }
        System.exit(run(args));
    }

    // The game may end the process from native code right after a call
    // returns, so each line is flushed before returning.

    public static void showAd() {
        System.err.println("host: showAd");
        System.err.flush();
    }

    public static void hideAd() {
        System.err.println("host: hideAd");
        System.err.flush();
    }

    /** A miss: a phone buzzes; here it is only said. */
    public static void buzz() {
        System.err.println("host: buzz");
        System.err.flush();
    }
}
