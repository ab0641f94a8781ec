import { Component, Fragment, type ReactNode } from "react";
import { reportPageError } from "../host/host";

// A page whose render keeps failing is shown again at most this often in this time and then left,
// as the native side leaves a page whose web process keeps ending.
const mostRemounts = 3;
const remountSpanMs = 60_000;

interface State {
  /** The error caught last, until the page is shown again. */
  caught: { error: unknown } | null;
  /** The error past the bound, handed on to the root's own handler. */
  left: { error: unknown } | null;
  /** Counts the mounts: a new one is a new page, with none of the failed page's state. */
  mount: number;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/**
 * The page's root: an error thrown while rendering would unmount the whole tree and leave the window
 * blank. It is logged instead, and the page is mounted anew (a main page opens on the section it
 * showed, which it keeps in its address).
 */
export class PageBoundary extends Component<{ children: ReactNode }, State> {
  override state: State = { caught: null, left: null, mount: 0 };
  private remounts: number[] = [];

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { caught: { error } };
  }

  override componentDidCatch(error: unknown): void {
    reportPageError(messageOf(error));
    const now = Date.now();
    this.remounts = this.remounts.filter((at) => now - at < remountSpanMs);
    if (this.remounts.length >= mostRemounts) {
      this.setState({ left: { error } });
      return;
    }
    this.remounts.push(now);
    this.setState((state) => ({ caught: null, mount: state.mount + 1 }));
  }

  override render(): ReactNode {
    // Thrown on to the root, whose handler shows the failure in place of a blank window.
    if (this.state.left) throw this.state.left.error;
    if (this.state.caught) return null;
    return <Fragment key={this.state.mount}>{this.props.children}</Fragment>;
  }
}
