/*
 * Builds the JavaScript strings exchanged with each page. The injected host script defines the
 * page's host object with `invoke` and `listen`. Its calls travel through the message handler and
 * come back as the reply envelope, parsed twice. Events and the covered state reach the page
 * through the delivery and covered scripts, which call the hidden functions the host script
 * defined and do nothing on a page without them.
 */
#include "framework/gtk/host_script.hpp"

#include <nlohmann/json.hpp>

namespace quorvane_lib::framework::gtk {

namespace {

// Plain ES2020, no imports. The message handler is taken once, before any page script runs, so
// the page cannot swap the transport; what the page sends is judged natively either way.
constexpr std::string_view kHostScript = R"js((() => {
  const channel = window.webkit.messageHandlers.quorvane;
  const handlers = new Map(); // listener id -> handler

  async function invoke(command, args) {
    const text = await channel.postMessage(JSON.stringify({ command, args: args ?? {} }));
    const reply = JSON.parse(text);
    const value = JSON.parse(reply.json);
    if (reply.ok) return value;
    throw value;
  }

  async function listen(event, handler) {
    const id = await invoke("framework:event.listen", { event });
    handlers.set(id, handler);
    return () => {
      handlers.delete(id);
      invoke("framework:event.unlisten", { id }).catch(() => {});
    };
  }

  Object.defineProperty(window, "__QUORVANE_DELIVER__", {
    value: (payloadText, ids) => {
      const payload = JSON.parse(payloadText);
      for (const id of ids) {
        try {
          handlers.get(id)?.(payload);
        } catch (error) {
          console.error(error);
        }
      }
    },
  });

  // Told by the window (see covered_script); a page that loads is taken as seen until told otherwise.
  let covered = false;
  const coveredHandlers = new Set();
  Object.defineProperty(window, "__QUORVANE_SET_COVERED__", {
    value: (value) => {
      if (covered === value) return;
      covered = value;
      for (const handler of [...coveredHandlers]) {
        try {
          handler();
        } catch (error) {
          console.error(error);
        }
      }
    },
  });

  Object.defineProperty(window, "__QUORVANE_HOST__", {
    value: Object.freeze({
      invoke,
      listen,
      isFullscreen: () => invoke("framework:window.is_fullscreen", {}),
      onResized: (handler) => listen("framework:window-resized", () => handler()),
      isCovered: () => covered,
      onCoveredChanged: (handler) => {
        coveredHandlers.add(handler);
        return () => coveredHandlers.delete(handler);
      },
      assetBase: ASSET_BASE,
    }),
  });
})();
)js";

// Invalid UTF-8 is replaced instead of throwing, and non-ASCII is kept as is.
std::string dump(const nlohmann::json& value) { return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

}  // namespace

std::string host_script(std::string_view asset_base) {
    std::string script(kHostScript);
    static constexpr std::string_view placeholder = "ASSET_BASE";
    // The first `ASSET_BASE` is replaced by the value as a JSON string, which is also a JS string
    // literal: `abc` becomes `"abc"`.
    script.replace(script.find(placeholder), placeholder.size(), dump(std::string(asset_base)));
    return script;
}

std::string delivery_script(std::string_view payload_json, const std::vector<std::uint64_t>& listeners) {
    // The payload travels as a string and the page parses it: payload `{"a":1}` with listeners 3
    // and 7 gives `window.__QUORVANE_DELIVER__?.("{\"a\":1}",[3,7]);`.
    return "window.__QUORVANE_DELIVER__?.(" + dump(std::string(payload_json)) + "," + dump(listeners) + ");";
}

std::string covered_script(bool covered) {
    return covered ? "window.__QUORVANE_SET_COVERED__?.(true);" : "window.__QUORVANE_SET_COVERED__?.(false);";
}

std::string reply_envelope(bool ok, std::string_view json) {
    // The reply JSON is nested as a string, so the page parses the envelope and then its `json`
    // field.
    return dump(nlohmann::json{{"ok", ok}, {"json", std::string(json)}});
}

}  // namespace quorvane_lib::framework::gtk
