// An in-page stand-in for the native side, for tests: it installs both shell globals, records
// every call, answers commands from handlers the test gives, and delivers application events the
// way the shell does (every listener of the name, in every "window" sharing the fake).

import type { InvokeOptions, OmbreluteIpc, ShellEvent } from "../bridge";

export type FakeCall = { cmd: string; args: unknown; headers?: Record<string, string> };

export type FakeHandler = (args: unknown, headers?: Record<string, string>) => unknown;

export type FakeHost = {
  /** Every call in order, own commands and built-in operations alike. */
  calls: FakeCall[];
  /** Calls of one command name. */
  callsOf(cmd: string): FakeCall[];
  /** Answers a command; a handler that throws rejects the call with the thrown text. */
  handle(cmd: string, handler: FakeHandler): void;
  /** Rejects every built-in operation of this name the way the permission gate does. */
  refuse(cmd: string): void;
  /** Delivers an application event to the page, as the native side's script evaluation does. */
  dispatch(event: string, payload?: unknown): void;
  /** Number of live listeners of an event name. */
  listenerCount(event: string): number;
  /** Removes both globals. */
  uninstall(): void;
};

export type FakeHostOptions = {
  label?: string;
  /** Installs only one of the two globals, to test pages that see just one of them. */
  only?: "ipc" | "marker";
};

function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

export function installFakeHost(options: FakeHostOptions = {}): FakeHost {
  const label = options.label ?? "main";
  const calls: FakeCall[] = [];
  const handlers = new Map<string, FakeHandler>();
  const listeners = new Map<string, Set<(event: ShellEvent) => void>>();

  const dispatch = (event: string, payload?: unknown) => {
    for (const listener of [...(listeners.get(event) ?? [])]) {
      listener({ event, payload: payload ?? null });
    }
  };

  // Built-in event emission reaches every listener, like the native side's broadcast.
  handlers.set("plugin:event|emit", (args) => {
    const { event, payload } = args as { event: string; payload: unknown };
    queueMicrotask(() => dispatch(event, payload));
    return null;
  });

  const ipc: OmbreluteIpc = {
    metadata: { currentWindow: { label } },
    invoke(cmd: string, args?: unknown, invokeOptions?: InvokeOptions) {
      const call: FakeCall = { cmd, args: args ?? {} };
      if (invokeOptions?.headers) call.headers = invokeOptions.headers;
      calls.push(call);
      const handler = handlers.get(cmd);
      if (!handler) {
        const kind = cmd.startsWith("plugin:") ? "not allowed by ACL" : "not found";
        return Promise.reject(`Command ${cmd} ${kind}`);
      }
      try {
        return Promise.resolve(handler(call.args, call.headers)).catch((error: unknown) =>
          Promise.reject(errorText(error)),
        );
      } catch (error) {
        return Promise.reject(errorText(error));
      }
    },
    listen(event, handler) {
      let set = listeners.get(event);
      if (!set) {
        set = new Set();
        listeners.set(event, set);
      }
      set.add(handler);
      return () => {
        listeners.get(event)?.delete(handler);
      };
    },
    dispatch({ event, payload }) {
      dispatch(event, payload);
    },
  };

  if (options.only !== "marker") window.__OMBRELUTE_IPC__ = ipc;
  if (options.only !== "ipc") window.__OMBRELUTE__ = { version: "test" };

  return {
    calls,
    callsOf: (cmd) => calls.filter((call) => call.cmd === cmd),
    handle: (cmd, handler) => {
      handlers.set(cmd, handler);
    },
    refuse: (cmd) => {
      handlers.set(cmd, () => {
        throw `Command ${cmd} not allowed by ACL`;
      });
    },
    dispatch,
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
    uninstall: () => {
      delete window.__OMBRELUTE_IPC__;
      delete window.__OMBRELUTE__;
    },
  };
}
