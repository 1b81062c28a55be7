// This run of the program, by the id the native side makes at every start. Start-up work acts only
// on what an earlier run left: a record that carries this run's id is live work of one of its windows.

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

/** Whether a record that names its run (or none: written before runs were recorded) is an earlier run's. */
export const isEarlierRun = (recordRun: unknown, run: string): boolean => recordRun !== run;
