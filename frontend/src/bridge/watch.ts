// Subscriptions and watchers that live as long as the view that holds them. Each keeps an end flag:
// a subscription confirmed after the view ended is undone at once, and a command answer that
// arrives after the end is dropped.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from "react";
import { isCovered, isFullscreen, listen, onCoveredChanged, onResized, type Unlisten } from "../host/host";
import { jobsSnapshot, libraryFolders, windowSetFullscreen } from "./commands";
import type { JobsStatus, LibraryFolder, MainSection, Settings, UpdateProgress } from "./types";

export interface EventPayloads {
  "settings-changed": Settings;
  "main-navigate": MainSection;
  "library-changed": null;
  "jobs-changed": JobsStatus;
  "update-progress": UpdateProgress;
}
export type EventName = keyof EventPayloads;

/** Keeps an unsubscribe operation that may arrive after the view already ended. */
function lateUnlisten(pending: Promise<Unlisten>): () => void {
  let ended = false;
  let unlisten: Unlisten | null = null;
  pending.then(
    (u) => {
      if (ended) u();
      else unlisten = u;
    },
    () => {
      // A failed subscription is not reported.
    },
  );
  return () => {
    ended = true;
    unlisten?.();
  };
}

/**
 * Calls `handler` with every `event` while the view lives. The native side confirms a
 * subscription a round trip after it was asked for, and an event sent before that is not
 * delivered; `onListening` runs once the subscription stands, so a view can read again what
 * such an event would have told it.
 */
export function useWatchEvent<E extends EventName>(event: E, handler: (payload: EventPayloads[E]) => void, onListening?: () => void): void {
  const current = useRef(handler);
  const listening = useRef(onListening);
  useLayoutEffect(() => {
    current.current = handler;
    listening.current = onListening;
  });
  useEffect(() => {
    let ended = false;
    const subscription = listen(event, (payload) => {
      if (!ended) current.current(payload as EventPayloads[E]);
    });
    subscription.then(
      () => {
        if (!ended) listening.current?.();
      },
      () => {},
    );
    const stop = lateUnlisten(subscription);
    return () => {
      ended = true;
      stop();
    };
  }, [event]);
}

export function useWatchJobs(): JobsStatus {
  const [status, setStatus] = useState<JobsStatus>({ running: null, last: null });
  // The snapshot is only the starting point: once an event arrived, an answer that comes later
  // is older than what the view shows and must not bring back a finished job.
  const eventSeen = useRef(false);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  // A job that ended while the subscription was on its way sends no event this view receives; the
  // snapshot taken again once it stands sees the end.
  // Only the newest snapshot asked for counts, whichever answer arrives last.
  const generation = useRef(0);
  const takeSnapshot = useCallback(() => {
    const mine = ++generation.current;
    jobsSnapshot().then(
      (snapshot) => {
        if (alive.current && !eventSeen.current && mine === generation.current) setStatus(snapshot);
      },
      () => {},
    );
  }, []);
  useEffect(takeSnapshot, [takeSnapshot]);
  useWatchEvent(
    "jobs-changed",
    (payload) => {
      eventSeen.current = true;
      setStatus(payload);
    },
    takeSnapshot,
  );
  return status;
}

export interface FoldersState {
  folders: LibraryFolder[];
  loaded: boolean;
  reload: () => void;
}

export function useWatchFolders(): FoldersState {
  const [state, setState] = useState<{ folders: LibraryFolder[]; loaded: boolean }>({ folders: [], loaded: false });
  const alive = useRef(true);
  // Answers of two reloads may arrive in either order: an answer counts unless one of a later call
  // has already been shown. (Waiting for the newest call's answer alone would show nothing at all
  // while reloads come faster than their answers, as during a long scan.)
  const generation = useRef(0);
  const shown = useRef(0);
  const reload = useCallback(() => {
    const mine = ++generation.current;
    const current = () => alive.current && mine > shown.current;
    libraryFolders().then(
      (folders) => {
        if (!current()) return;
        shown.current = mine;
        setState({ folders, loaded: true });
      },
      () => {
        if (current()) setState((s) => ({ ...s, loaded: true }));
      },
    );
  }, []);
  useEffect(() => {
    alive.current = true;
    reload();
    return () => {
      alive.current = false;
    };
  }, [reload]);
  useWatchEvent("library-changed", reload, reload);
  return { ...state, reload };
}

export interface FullScreenState {
  fullscreen: boolean;
  setFullscreen: (value: boolean) => Promise<void>;
  toggle: () => Promise<void>;
}

export function useWatchFullScreen(): FullScreenState {
  const [fullscreen, setState] = useState(false);
  useEffect(() => {
    let ended = false;
    const query = () =>
      isFullscreen().then(
        (value) => {
          if (!ended) setState(value);
        },
        () => {},
      );
    query();
    const stop = lateUnlisten(onResized(() => void (ended || query())));
    return () => {
      ended = true;
      stop();
    };
  }, []);
  // Neither operation changes `fullscreen`: the new state arrives with the resize it causes.
  const setFullscreen = useCallback((value: boolean) => windowSetFullscreen(value), []);
  const toggle = useCallback(() => windowSetFullscreen(!fullscreen), [fullscreen]);
  return { fullscreen, setFullscreen, toggle };
}

/** Whether another window covers this one whole; follows every change the window reports. */
export function useWatchCovered(): boolean {
  return useSyncExternalStore(onCoveredChanged, isCovered);
}
