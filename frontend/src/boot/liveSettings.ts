import { settingsUpdate } from "../bridge/commands";
import type { Settings, SettingsPatch } from "../bridge/types";

/** A patch, or a function that computes one from the settings as they are when it is sent. */
export type PatchRequest = SettingsPatch | ((latest: Settings) => SettingsPatch);

export interface LiveSettings {
  get(): Settings;
  subscribe(listener: () => void): () => void;
  /** Replaces the copy whole (a "settings-changed" payload). */
  replace(next: Settings): void;
  /** Sends the patch; on success the returned settings replace the copy. Rejects with the normalised error. */
  update(request: PatchRequest): Promise<Settings>;
}

// Updates go out one at a time, each computed from the copy as it is when its turn comes. Sent
// concurrently, two quick clicks could be answered out of order and an older snapshot would win,
// and a patch computed from a stale copy (toggling one bit of a mask) would undo the other click.
export function createLiveSettings(initial: Settings): LiveSettings {
  let settings = initial;
  const listeners = new Set<() => void>();
  let queue: Promise<unknown> = Promise.resolve();

  const replace = (next: Settings) => {
    settings = next;
    for (const listener of [...listeners]) listener();
  };

  return {
    get: () => settings,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    replace,
    update(request) {
      const send = async () => {
        const patch = typeof request === "function" ? request(settings) : request;
        const next = await settingsUpdate(patch);
        replace(next);
        return next;
      };
      const result = queue.then(send, send);
      queue = result.catch(() => undefined);
      return result;
    },
  };
}
