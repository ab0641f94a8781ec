import { invoke } from "../host/host";
import { currentTexts } from "../i18n/texts";

export type AppErrorCode =
  | "invalidInput"
  | "notFound"
  | "busy"
  | "database"
  | "io"
  | "network"
  | "platform"
  | "internal";

/** The native side's rejection value; the page shows `message` only and never branches on `code`. */
export interface AppError {
  code: AppErrorCode;
  message: string;
}

const codes: ReadonlySet<string> = new Set<AppErrorCode>([
  "invalidInput",
  "notFound",
  "busy",
  "database",
  "io",
  "network",
  "platform",
  "internal",
]);

export function normalizeError(value: unknown): AppError {
  if (typeof value === "object" && value !== null) {
    const { code, message } = value as { code?: unknown; message?: unknown };
    if (typeof code === "string" && codes.has(code) && typeof message === "string") {
      return value as AppError;
    }
  }
  // The framework's own rejections (unknown or refused command, undecodable arguments) are texts.
  if (typeof value === "string") return { code: "internal", message: value };
  if (value instanceof Error) return { code: "internal", message: value.message };
  return { code: "internal", message: currentTexts().app.unknownError };
}

export async function callCommand<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return (await invoke(name, args)) as T;
  } catch (error) {
    throw normalizeError(error);
  }
}
