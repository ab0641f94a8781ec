// A release feed on loopback for the self-update, made at test time: a minisign key pair and
// signatures from Debian's `minisign`, a gzip tar package from `tar`, and a server that can hold
// the package's download at a chosen byte until the test lets it go on.
import { execFileSync } from "node:child_process";
import { chmodSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { dirname, join } from "node:path";

/** A minisign key pair in `folder`, without a password. */
export function makeSigningKey(folder, name = "release") {
  const publicFile = join(folder, `${name}.pub`);
  const secretFile = join(folder, `${name}.key`);
  execFileSync("minisign", ["-G", "-f", "-W", "-p", publicFile, "-s", secretFile], { stdio: "ignore" });
  return {
    /** The public key file's text in base64, as the build setting carries it. */
    publicBase64: readFileSync(publicFile).toString("base64"),
    /** The signature file's text for `file`, with this trusted comment. */
    sign(file, trustedComment) {
      execFileSync("minisign", ["-S", "-q", "-s", secretFile, "-m", file, "-x", `${file}.minisig`, "-t", trustedComment]);
      return readFileSync(`${file}.minisig`, "utf8");
    },
  };
}

/** A gzip tar at `path` holding `files` ({name: {text | bytes, mode}}), folders made as needed. */
export function writePackage(path, files) {
  const staging = `${path}.staging`;
  for (const [name, { text, bytes, mode = 0o644 }] of Object.entries(files)) {
    const file = join(staging, name);
    mkdirSync(dirname(file), { recursive: true });
    writeFileSync(file, bytes ?? text);
    chmodSync(file, mode);
  }
  const tops = [...new Set(Object.keys(files).map((name) => name.split("/")[0]))];
  execFileSync("tar", ["-czf", path, "-C", staging, ...tops]);
  return readFileSync(path);
}

/**
 * Serves "/manifest.json" (`feed.manifest`) and "/package.tar.gz" (`feed.package`). With
 * `feed.holdAt` set, the package's first `holdAt` bytes are sent with the full length announced,
 * then the rest waits for `feed.resume()`. `feed.requests` lists the paths asked for.
 */
export async function startReleaseFeed() {
  let resume;
  const resumed = new Promise((r) => (resume = r));
  const feed = { manifest: null, package: null, holdAt: null, requests: [], resume: () => resume() };
  const server = createServer(async (request, response) => {
    feed.requests.push(request.url);
    if (request.url === "/manifest.json" && feed.manifest !== null) {
      response.writeHead(200, { "content-type": "application/json" });
      response.end(JSON.stringify(feed.manifest));
    } else if (request.url === "/package.tar.gz" && feed.package !== null) {
      const bytes = feed.package;
      response.writeHead(200, { "content-type": "application/octet-stream", "content-length": bytes.length });
      if (feed.holdAt !== null) {
        response.write(bytes.subarray(0, feed.holdAt));
        await resumed;
        response.end(bytes.subarray(feed.holdAt));
      } else {
        response.end(bytes);
      }
    } else {
      response.writeHead(404).end();
    }
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  feed.base = `http://127.0.0.1:${server.address().port}`;
  feed.close = () => {
    resume();
    server.closeAllConnections();
    return new Promise((r) => server.close(r));
  };
  return feed;
}
