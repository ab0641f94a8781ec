// The loopback variant of the object the native side injects before the page runs. The harness
// serves each window on its own loopback origin, so a call is judged by the window whose server
// receives it; this script only carries calls and events. Injected by Playwright before any page
// script; it must stay plain ES2020 without imports.
(() => {
  const handlers = new Map(); // listener id -> handler
  let next = 0;
  let polling = false;
  // Answers waiting for the events sent before them: [count, resolve].
  let waiting = [];

  // A web view runs the events sent before an answer first; so does this host.
  function eventsHandled(count) {
    if (!polling || next >= count) return Promise.resolve();
    return new Promise((resolve) => waiting.push([count, resolve]));
  }

  async function invoke(command, args) {
    // The argument text goes as the body, untouched, exactly as a web view would hand it over.
    const response = await fetch(`/__harness/call?command=${encodeURIComponent(command)}`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify(args ?? {}),
    });
    if (!response.ok) throw new Error(`harness call failed with status ${response.status}`);
    const reply = await response.json();
    await eventsHandled(reply.events);
    const value = JSON.parse(reply.json);
    if (reply.ok) return value;
    throw value;
  }

  async function poll() {
    for (;;) {
      try {
        const response = await fetch(`/__harness/events?from=${next}`);
        const batch = await response.json();
        next = batch.next;
        for (const delivery of batch.deliveries) {
          const payload = JSON.parse(delivery.payload);
          for (const id of delivery.listeners) handlers.get(id)?.(payload);
        }
        const ready = waiting.filter(([count]) => next >= count);
        waiting = waiting.filter(([count]) => next < count);
        for (const [, resolve] of ready) resolve();
      } catch {
        await new Promise((resolve) => setTimeout(resolve, 200));
      }
    }
  }

  async function listen(event, handler) {
    const id = await invoke("framework:event.listen", { event });
    handlers.set(id, handler);
    if (!polling) {
      polling = true;
      void poll();
    }
    return () => {
      handlers.delete(id);
      invoke("framework:event.unlisten", { id }).catch(() => {});
    };
  }

  window.__QUORVANE_HOST__ = {
    invoke,
    listen,
    isFullscreen: () => invoke("framework:window.is_fullscreen", {}),
    onResized: (handler) => listen("framework:window-resized", () => handler()),
    // A browser tab cannot tell whether another window covers it: always seen.
    isCovered: () => false,
    onCoveredChanged: () => () => {},
    // The program's own asset server, on an origin of its own (set by the harness's test code).
    assetBase: window.__QUORVANE_E2E_ASSET_BASE__,
  };
})();
