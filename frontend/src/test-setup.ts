import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";
import { TestIntersectionObserver, TestResizeObserver } from "./testing/observers";

globalThis.ResizeObserver ??= TestResizeObserver as unknown as typeof ResizeObserver;
globalThis.IntersectionObserver ??= TestIntersectionObserver as unknown as typeof IntersectionObserver;

afterEach(() => cleanup());

// jsdom plays no media; the page's calls must still succeed quietly.
HTMLMediaElement.prototype.pause = function pause() {};
HTMLMediaElement.prototype.load = function load() {};
HTMLMediaElement.prototype.play = function play() {
  return Promise.resolve();
};
