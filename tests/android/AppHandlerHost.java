package org.huemunch;

import com.sun.net.httpserver.HttpServer;
import java.io.IOException;
import java.io.OutputStream;
import java.net.InetSocketAddress;
import java.net.URLDecoder;
import java.nio.charset.StandardCharsets;

/**
 * The activity's request handler on a plain JVM, for a browser test that
 * stands in for the WebView: for every request the page makes, the test asks
 * GET /answer?url=URL and does what the handler says (serve the asset, let
 * the request go to the network, or refuse it). The handler is built as the
 * activity builds it, from the leaderboards' URL the package names.
 *
 *   java org.huemunch.AppHandlerHost SCORES_URL   (or "" for none)
 * prints "listening on http://127.0.0.1:PORT".
 */
public final class AppHandlerHost {
    public static void main(String[] args) throws IOException {
        String scores = args.length > 0 && !args[0].isEmpty() ? args[0] : null;
        final AppActivity.RequestRule rule = new AppActivity.RequestRule(scores);
        HttpServer server = HttpServer.create(new InetSocketAddress("127.0.0.1", 0), 0);
        server.createContext("/answer", exchange -> {
            String query = exchange.getRequestURI().getRawQuery();
            String url = query != null && query.startsWith("url=")
                    ? URLDecoder.decode(query.substring(4), "UTF-8") : "";
            AppActivity.RequestRule.Answer answer = rule.answer(url);
            String json = answer == null ? "{\"network\": true}"
                    : "{\"status\": " + answer.status + ", \"asset\": " + quote(answer.asset)
                            + ", \"type\": " + quote(answer.type) + "}";
            byte[] body = json.getBytes(StandardCharsets.UTF_8);
            exchange.getResponseHeaders().set("Content-Type", "application/json");
            exchange.sendResponseHeaders(200, body.length);
            try (OutputStream out = exchange.getResponseBody()) {
                out.write(body);
            }
        });
        server.start();
        System.out.println("listening on http://127.0.0.1:" + server.getAddress().getPort());
        System.out.flush();
    }

    private static String quote(String text) {
        if (text == null) return "null";
        StringBuilder out = new StringBuilder("\"");
        for (char c : text.toCharArray()) {
            if (c == '"' || c == '\\') out.append('\\').append(c);
            else if (c < 0x20) out.append(String.format("\\u%04x", (int) c));
            else out.append(c);
        }
        return out.append('"').toString();
    }
}
