// One page's queue of saves of one domain. Saves run one at a time in the order asked: a save
// asked while another runs (from a change notice, a retry, a load's repair) waits its turn and
// runs within the same call, so each one merges against the text the previous one wrote.

export type SaveQueue<Job> = {
  /** Queues the job and, unless a save is running, runs the queue until it is empty. */
  push(job: Job): void;
  /** True while the queue is being run. */
  running(): boolean;
};

export function createSaveQueue<Job>(run: (job: Job) => void): SaveQueue<Job> {
  const jobs: Job[] = [];
  let saving = false;
  return {
    push(job) {
      jobs.push(job);
      if (saving) return;
      saving = true;
      try {
        for (let next = jobs.shift(); next !== undefined; next = jobs.shift()) run(next);
      } finally {
        saving = false;
      }
    },
    running: () => saving,
  };
}
