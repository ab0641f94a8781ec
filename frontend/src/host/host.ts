// The one place that touches the native side. Every window's page gets an object injected before
// its script runs (by the web view in the application, by the loopback harness in end-to-end
// tests); nothing else in the page may reach the transport.

export type Unlisten = () => void;

export interface NativeHost {
  /** Invokes a named command with a JSON argument object; rejects with the native rejection value. */
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  /** Subscribes to a named event from any source; resolves with the unsubscribe operation. */
  listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten>;
  /** Whether the calling window is in full screen. */
  isFullscreen(): Promise<boolean>;
  /** Calls the handler whenever the calling window is resized; resolves with the unsubscribe operation. */
  onResized(handler: () => void): Promise<Unlisten>;
  /** Whether another window covers the calling window whole (false where the system cannot tell). */
  isCovered?(): boolean;
  /** Calls the handler whenever `isCovered` changes; returns the unsubscribe operation. */
  onCoveredChanged?(handler: () => void): Unlisten;
  /** Origin and secret prefix of the local asset server, without a trailing slash. */
  assetBase: string;
}

declare global {
  interface Window {
    __QUORVANE_HOST__?: NativeHost;
  }
}

function native(): NativeHost {
  const host = window.__QUORVANE_HOST__;
  if (!host) throw new Error("The native host is not available");
  return host;
}

// Each operation reads the injected object at call time and turns a synchronous throw into a
// rejection, so callers only ever deal with promises.
export function invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
  return Promise.resolve().then(() => native().invoke(command, args));
}

export function listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten> {
  return Promise.resolve().then(() => native().listen(event, handler));
}

export function isFullscreen(): Promise<boolean> {
  return Promise.resolve().then(() => native().isFullscreen());
}

export function onResized(handler: () => void): Promise<Unlisten> {
  return Promise.resolve().then(() => native().onResized(handler));
}

/**
 * Hands an error the page caught itself to the native side, which logs it at Error. Never fails:
 * a report that cannot be delivered is dropped.
 */
export function reportPageError(message: string): void {
  invoke("framework:window.report_error", { message }).catch(() => {});
}

// Synchronous and never failing: a page without a window to tell (a host that cannot say) is seen.
export function isCovered(): boolean {
  return window.__QUORVANE_HOST__?.isCovered?.() ?? false;
}

export function onCoveredChanged(handler: () => void): Unlisten {
  return window.__QUORVANE_HOST__?.onCoveredChanged?.(handler) ?? (() => {});
}

/**
 * The asset-server URL of a local file. Every path segment is percent-encoded, so characters such
 * as "#", "?", "%" or quotes in file names can never end the path or change the request. With
 * `fit`, a large photo comes as a copy whose longer side is about that many pixels (see `pictureFit`).
 */
export function assetUrl(path: string, fit?: number): string {
  const segments = path.split("/").map((segment) => encodeURIComponent(segment));
  const encoded = segments.join("/");
  const query = fit !== undefined && fit > 0 ? `?fit=${Math.ceil(fit)}` : "";
  return native().assetBase + (encoded.startsWith("/") ? encoded : "/" + encoded) + query;
}
