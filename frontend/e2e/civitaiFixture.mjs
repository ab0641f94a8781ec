// A stand-in for the Civitai service on loopback TLS: the images list and the image host in one
// HTTPS server, with a certificate openssl makes for 127.0.0.1 at test time. The harness's Civitai
// client trusts that certificate (--civitai-ca); the browser is told to accept it. Every request is
// noted, so tests can check what the program asked for, and tests steer the answers (the feed, media
// that fail, clips that never start, a slow download).
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import { createServer } from "node:https";
import { join } from "node:path";
import { makeJpeg, makeVideo } from "./mediaFixtures.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Valid BlurHash strings of different colours, so placeholders differ from tile to tile.
const blurHashes = ["LEHV6nWB2yk8pyo0adR*.7kCMdnj", "LGF5]+Yk^6#M@-5c,1J5@[or[Q6.", "L6PZfSi_.AyE_3t7t7R**0o#DgR4", "LKN]Rv%2Tw=w]~RBVZRi};RPxuwH"];
const patterns = ["testsrc2", "mandelbrot", "smptehdbars", "gradients=c0=0x3050a0:c1=0xe0a040", "cellauto=rule=110", "testsrc2"];
const shapes = [
  [640, 480],
  [480, 640],
  [640, 360],
  [512, 512],
  [360, 640],
  [640, 400],
];

function makeCertificate(folder) {
  const cert = join(folder, "civitai-cert.pem");
  const key = join(folder, "civitai-key.pem");
  execFileSync("openssl", [
    "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert,
  ], { stdio: ["ignore", "ignore", "inherit"] });
  return { cert, key };
}

/**
 * Starts the server with its media written into `folder`. Items are made with `item(id, kind)`;
 * `feed(query)` answers the images list (default: `pages`, one page per cursor, "1" the first).
 */
export async function startCivitaiFixture(folder) {
  mkdirSync(folder, { recursive: true });
  const { cert, key } = makeCertificate(folder);
  const pictures = patterns.map((pattern, i) => {
    const file = join(folder, `picture-${i}.jpeg`);
    const [width, height] = shapes[i];
    makeJpeg(file, width, height, pattern);
    return readFileSync(file);
  });
  const clipFile = join(folder, "clip.webm");
  makeVideo(clipFile, 2, 320, 240);
  const clip = readFileSync(clipFile);

  const fixture = {
    origin: "",
    endpoint: "",
    caFile: cert,
    /** Every request as it came: `{ path, query, at }` (query a URLSearchParams). */
    requests: [],
    /** Page answers by cursor ("1" when none is sent). */
    pages: new Map(),
    /** Ids whose media are answered with 404 (the feed still lists them). */
    failing: new Set(),
    /** Clips (the transcoded renditions of videos) are answered with headers and then nothing. */
    stallClips: false,
    /** How long the original file of a favourite takes to arrive. */
    downloadDelayMs: 0,
    feed: (query) => {
      const page = fixture.pages.get(query.get("cursor") ?? "1");
      return page ?? { items: [], metadata: {} };
    },
    /** One raw feed item; its media live on this server under /media/<id>/original=true/. */
    item(id, kind = "image") {
      const [width, height] = shapes[id % shapes.length];
      return {
        id,
        url: `${fixture.origin}/media/${id}/original=true/${id}.${kind === "video" ? "webm" : "jpeg"}`,
        hash: blurHashes[id % blurHashes.length],
        width,
        height,
        type: kind,
        nsfwLevel: 1,
      };
    },
    /** The requests whose path starts with `prefix`. */
    seen(prefix) {
      return fixture.requests.filter((request) => request.path.startsWith(prefix));
    },
    feedRequests() {
      return fixture.seen("/api/v1/images");
    },
    harnessArgs() {
      return ["--civitai-endpoint", fixture.endpoint, "--civitai-ca", cert, "--civitai-images", fixture.origin];
    },
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(resolve);
    }),
  };

  const answerMedia = async (response, path) => {
    // /media/<id>/<rendition>/<name>
    const [, , idText, rendition = "", name = ""] = path.split("/");
    const id = Number(idText);
    if (fixture.failing.has(id)) {
      response.writeHead(404, { "content-type": "text/plain" }).end("gone");
      return;
    }
    const isClip = name.endsWith(".webm");
    if (isClip && rendition.startsWith("transcode=true") && fixture.stallClips) {
      response.writeHead(200, { "content-type": "video/webm" });
      response.flushHeaders();
      return; // never a byte: the player waits until the page gives up
    }
    if (rendition === "original=true" && fixture.downloadDelayMs > 0) await sleep(fixture.downloadDelayMs);
    const body = isClip ? clip : pictures[id % pictures.length];
    response.writeHead(200, { "content-type": isClip ? "video/webm" : "image/jpeg", "content-length": body.length, "cache-control": "no-store" });
    response.end(body);
  };

  const server = createServer({ cert: readFileSync(cert), key: readFileSync(key) }, (request, response) => {
    const url = new URL(request.url, "https://127.0.0.1");
    fixture.requests.push({ path: url.pathname, query: url.searchParams, at: Date.now() });
    if (url.pathname === "/api/v1/images") {
      const body = JSON.stringify(fixture.feed(url.searchParams));
      response.writeHead(200, { "content-type": "application/json" }).end(body);
    } else if (url.pathname.startsWith("/media/")) {
      void answerMedia(response, url.pathname);
    } else {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  fixture.origin = `https://127.0.0.1:${server.address().port}`;
  fixture.endpoint = `${fixture.origin}/api/v1/images`;
  return fixture;
}
