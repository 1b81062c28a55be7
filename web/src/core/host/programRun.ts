// This run of the program, by the id the native side makes at every start, so start-up work can
// tell a page loading again within a run from the run's first.

import { callCommand } from "./command";
import { isNativeHost } from "./isNativeHost";

let asked: Promise<string | null> | null = null;

/** This run's id; null outside the native host or when the shell cannot say (asked again then). */
export function currentProgramRun(): Promise<string | null> {
  if (!isNativeHost()) return Promise.resolve(null);
  asked ??= callCommand<unknown>("program_run_id").then(
    (id) => (typeof id === "string" && id !== "" ? id : null),
    () => null,
  );
  const answer = asked;
  void answer.then((id) => {
    if (id === null && asked === answer) asked = null;
  });
  return answer;
}
