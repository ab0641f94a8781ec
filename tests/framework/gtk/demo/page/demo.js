// The demo page's checks. Each one reports what it saw through "demo_report"; the smoke tests
// judge the reports, the demo program lists them on the page.
(() => {
  const host = window.__QUORVANE_HOST__;
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  async function until(test, ms) {
    const end = Date.now() + ms;
    while (Date.now() < end) {
      if (await test()) return true;
      await sleep(25);
    }
    return false;
  }

  function assetUrl(path) {
    return host.assetBase + "/" + path.split("/").filter((s) => s !== "").map(encodeURIComponent).join("/");
  }

  // Not among the checks the demo runs: a call the native side answers only after the window is gone.
  async function hold() {
    const held = host.invoke("demo_hold", {});
    await report("hold", "asked");
    await held;
  }

  const checks = {
    async boot() {
      return { hasHost: typeof host === "object", inlineScriptRan: window.inlineScriptRan === true, origin: location.origin };
    },

    async invoke() {
      const reply = await host.invoke("demo_echo", { text: "hello" });
      let refused = null;
      try {
        await host.invoke("no_such_command", {});
      } catch (error) {
        refused = error;
      }
      return { reply, refused };
    },

    async forged() {
      // A hand-made message that names another window: the label comes from the window the
      // message arrived through, never from the message.
      const text = await window.webkit.messageHandlers.quorvane.postMessage(
        JSON.stringify({ command: "demo_secret", args: {}, label: "other", window: "other" }),
      );
      return JSON.parse(text);
    },

    async events() {
      const seen = [];
      const unlisten = await host.listen("demo-tick", (n) => seen.push(n));
      await host.invoke("demo_emit", { count: 200 });
      await until(() => seen.length >= 200, 10000);
      unlisten();
      return seen;
    },

    async navigation() {
      const before = location.href;
      location.href = "http://127.0.0.1:9/elsewhere";
      await sleep(300);
      const opened = window.open("http://127.0.0.1:9/popup");
      await sleep(300);
      return { stayed: location.href === before, popup: opened === null };
    },

    async fullscreen() {
      let notices = 0;
      const stop = await host.onResized(() => notices++);
      const before = await host.isFullscreen();
      await host.invoke("demo_fullscreen", { on: true });
      const entered = await until(async () => notices > 0 && (await host.isFullscreen()), 10000);
      const noticesIn = notices;
      await host.invoke("demo_fullscreen", { on: false });
      const left = await until(async () => notices > noticesIn && !(await host.isFullscreen()), 10000);
      stop();
      return { before, entered, left, noticesIn, noticesOut: notices - noticesIn };
    },

    async image(setup) {
      const image = document.getElementById("image");
      const loaded = new Promise((resolve) => {
        image.onload = () => resolve(true);
        image.onerror = () => resolve(false);
      });
      image.src = assetUrl(setup.image);
      const ok = await loaded;
      return { ok, width: image.naturalWidth, height: image.naturalHeight };
    },

    async video(setup) {
      const video = document.getElementById("video");
      const event = (name) => new Promise((resolve) => video.addEventListener(name, () => resolve(true), { once: true }));
      const metadata = event("loadedmetadata");
      video.src = assetUrl(setup.video);
      const failed = event("error").then(() => "error");
      if ((await Promise.race([metadata, failed])) === "error") return { ok: false, error: video.error?.code ?? null };
      const playing = event("playing");
      await video.play().catch(() => {});
      const played = await Promise.race([playing, sleep(10000).then(() => false)]);
      const target = Math.min(video.duration * 0.75, video.duration - 0.5);
      const seeked = event("seeked");
      video.currentTime = target;
      const didSeek = await Promise.race([seeked, sleep(10000).then(() => false)]);
      return { ok: true, duration: video.duration, played, seeked: didSeek, target, at: video.currentTime };
    },
  };

  async function report(name, value) {
    await host.invoke("demo_report", { name, value });
  }

  async function run(name, setup) {
    let value;
    try {
      value = await checks[name](setup);
    } catch (error) {
      value = { thrown: String(error) };
    }
    const item = document.createElement("li");
    item.textContent = name + ": " + JSON.stringify(value);
    document.getElementById("results").append(item);
    await report(name, value);
  }

  async function main() {
    const setup = await host.invoke("demo_setup", {});
    if (setup.scenario === "hold") return hold();
    const names = setup.scenario === "all" ? Object.keys(checks) : [setup.scenario];
    for (const name of names) {
      if ((name === "image" && !setup.image) || (name === "video" && !setup.video)) continue;
      await run(name, setup);
    }
    await report("done", names);
  }

  main();
})();
