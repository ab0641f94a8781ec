import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";
import { TestIntersectionObserver, TestResizeObserver } from "./testing/observers";

globalThis.ResizeObserver ??= TestResizeObserver as unknown as typeof ResizeObserver;
globalThis.IntersectionObserver ??= TestIntersectionObserver as unknown as typeof IntersectionObserver;

afterEach(() => cleanup());
