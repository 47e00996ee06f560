// The pool logic the engine's worker pools share: workers started only when
// work comes (or when asked ahead), jobs queued and handed to the worker the
// pool's policy picks, answers matched to their jobs by id, a worker that
// fails or goes quiet ended with its jobs answered as null, and the workers
// let go once the work is done. Whatever goes wrong with a worker, its jobs
// are answered as null, so the caller does the work itself: a pool can make
// work slower, never lose it or hang it.

/** One worker as a pool sees it: requests out, answers and failures in. */
export interface PoolWorkerPort<Request> {
  postMessage(message: Request, transfer?: Transferable[]): void;
  /** Registers the listeners for the worker's answers and for its failures (errors, unreadable messages, exit). */
  listen(onMessage: (data: unknown) => void, onFailure: (error: unknown) => void): void;
  terminate(): void;
}

/** A started worker as the pool's policy sees it. */
export interface PoolSlot {
  /** How many jobs the worker holds (sent and not yet answered). */
  readonly held: number;
}

/** What a pool's reading of a message gives when the message is no answer to the job: the worker is then ended. */
export const NOT_AN_ANSWER: unique symbol = Symbol("not an answer");

/** Options of `createWorkerPool`. */
export interface WorkerPoolOptions<Request extends { readonly id: number }, Answer> {
  /** Starts one worker; may throw when workers are unavailable. */
  createPort: () => PoolWorkerPort<Request>;
  /** How many workers to start at most. */
  size: number;
  /** A worker holding jobs that answers none of them within this long is taken to be lost. */
  timeoutMs: number;
  /**
   * The worker to send the next queued job to, among the live ones, or
   * undefined when none should take it now. When it picks a worker that
   * already holds jobs while the pool may start more, one more is started and
   * the policy asked again.
   */
  pick(slots: readonly PoolSlot[], queued: number): PoolSlot | undefined;
  /** Whether a worker answers its jobs in the order sent (an answer to any other job is then no answer). */
  inOrder: boolean;
  /** A worker's message as the answer to `request`, or `NOT_AN_ANSWER`. */
  read(request: Request, data: unknown): Answer | typeof NOT_AN_ANSWER;
  /** Whether an answer to this request shows that workers run here (a warm-up may not). */
  proves(request: Request): boolean;
  /** What of a request is handed over to the worker rather than copied, when anything. */
  transfer?(request: Request): Transferable[];
}

/** The shared pool, driven by the pools built on it. */
export interface WorkerPool<Request, Answer> {
  /** Queues a job; answers the worker's answer, or null when no worker gave one. Never fails. */
  submit(request: Request): Promise<Answer | null>;
  /** Puts a job first in the queue whose answer nobody waits for (a warm-up for the next worker started). */
  enqueueFirst(request: Request): void;
  /** Keeps the workers that a `release` asked to end once idle. */
  hold(): void;
  /** Starts workers up to `count` (at most the pool's size), unless workers cannot run here. */
  startUpTo(count: number): void;
  /** Hands queued jobs to workers. */
  pump(): void;
  /** Answers the last queued job with null, when `canTake` allows, and answers whether it did. */
  takeLast(keep: number, canTake: (request: Request) => boolean): boolean;
  /** Whether a started worker holds no job while none waits. */
  hasIdleWorker(): boolean;
  /** Ends the workers once the jobs in flight are answered; the next job starts them again. */
  release(): void;
  /** Ends the workers at once and answers every later job with null. */
  close(): void;
  /** Whether the pool was closed or learned that workers cannot run here. */
  readonly stopped: boolean;
  /** How many workers are started. */
  readonly started: number;
}

interface Job<Request, Answer> {
  readonly request: Request;
  readonly resolve: (answer: Answer | null) => void;
}

interface Slot<Request, Answer> extends PoolSlot {
  readonly port: PoolWorkerPort<Request>;
  /** The jobs sent and not yet answered, in the order sent. */
  readonly jobs: Job<Request, Answer>[];
  timer: ReturnType<typeof setTimeout> | null;
  dead: boolean;
  /** Whether the worker has answered a job that proves it: one that fails before it ever does is taken as a sign that workers cannot run here. */
  proven: boolean;
}

/** A pool over workers made by `options.createPort`. */
export function createWorkerPool<Request extends { readonly id: number }, Answer>(
  options: WorkerPoolOptions<Request, Answer>,
): WorkerPool<Request, Answer> {
  const size = Math.max(0, Math.floor(options.size));
  const queue: Job<Request, Answer>[] = [];
  let slots: Slot<Request, Answer>[] = [];
  let closed = false;
  let releasing = false;
  /** Set once a worker failed before proving itself: no more are started, the caller does the work. */
  let broken = false;

  /** Gives the worker's jobs their time from now: a worker that answers none of them in that long is lost. */
  const arm = (slot: Slot<Request, Answer>) => {
    if (slot.timer !== null) clearTimeout(slot.timer);
    slot.timer = slot.jobs.length > 0 && !slot.dead ? setTimeout(() => fail(slot), options.timeoutMs) : null;
  };

  /** Answers one of the worker's jobs, the oldest unless told which. */
  const finish = (slot: Slot<Request, Answer>, answer: Answer | null, at = 0) => {
    const [job] = slot.jobs.splice(at, 1);
    arm(slot);
    job?.resolve(answer);
  };

  /** Ends a worker; the jobs it held are answered with null. */
  const kill = (slot: Slot<Request, Answer>) => {
    if (slot.dead) return;
    slot.dead = true;
    arm(slot);
    for (const job of slot.jobs.splice(0)) job.resolve(null);
    try {
      slot.port.terminate();
    } catch {
      // Already gone.
    }
    slots = slots.filter((other) => other !== slot);
  };

  const fail = (slot: Slot<Request, Answer>) => {
    if (slot.dead) return;
    if (!slot.proven) broken = true;
    kill(slot);
    pump();
  };

  const answered = (slot: Slot<Request, Answer>, data: unknown) => {
    if (slot.dead || slot.jobs.length === 0) return;
    const id = (data as { id?: unknown } | null)?.id;
    const at = options.inOrder ? (slot.jobs[0]!.request.id === id ? 0 : -1) : slot.jobs.findIndex((held) => held.request.id === id);
    const job = slot.jobs[at];
    const answer = job === undefined ? NOT_AN_ANSWER : options.read(job.request, data);
    if (job === undefined || answer === NOT_AN_ANSWER) {
      // Not the answer to a job it holds: the worker is not to be trusted with more.
      fail(slot);
      return;
    }
    if (options.proves(job.request)) slot.proven = true;
    finish(slot, answer, at);
    pump();
  };

  const start = (): Slot<Request, Answer> | null => {
    let port: PoolWorkerPort<Request>;
    try {
      port = options.createPort();
    } catch {
      return null;
    }
    const slot: Slot<Request, Answer> = {
      port,
      jobs: [],
      timer: null,
      dead: false,
      proven: false,
      get held() {
        return this.jobs.length;
      },
    };
    try {
      port.listen(
        (data) => answered(slot, data),
        () => fail(slot),
      );
    } catch {
      kill(slot);
      return null;
    }
    return slot;
  };

  const startUpTo = (count: number) => {
    while (slots.length < Math.min(count, size) && !closed && !broken) {
      const started = start();
      if (started === null) broken = true;
      else slots.push(started);
    }
  };

  const send = (slot: Slot<Request, Answer>, job: Job<Request, Answer>) => {
    slot.jobs.push(job);
    if (slot.jobs.length === 1) arm(slot);
    try {
      if (options.transfer) slot.port.postMessage(job.request, options.transfer(job.request));
      else slot.port.postMessage(job.request);
    } catch {
      if (!slot.proven) broken = true;
      kill(slot);
    }
  };

  const pick = () => options.pick(slots, queue.length) as Slot<Request, Answer> | undefined;

  function pump(): void {
    while (queue.length > 0) {
      let slot = pick();
      if (slot === undefined || (slot.jobs.length > 0 && slots.length < size)) {
        startUpTo(slots.length + 1);
        slot = pick();
      }
      if (slot === undefined) {
        // No worker can be had: the caller does everything queued.
        if (slots.length === 0) for (const job of queue.splice(0)) job.resolve(null);
        break;
      }
      send(slot, queue.shift()!);
    }
    if (releasing && queue.length === 0) {
      for (const slot of slots.filter((candidate) => candidate.jobs.length === 0)) kill(slot);
      if (slots.length === 0) releasing = false;
    }
  }

  return {
    submit(request) {
      if (closed || size === 0) return Promise.resolve(null);
      releasing = false;
      return new Promise((resolve) => {
        queue.push({ request, resolve });
        pump();
      });
    },
    enqueueFirst(request) {
      queue.unshift({ request, resolve: () => undefined });
    },
    hold() {
      releasing = false;
    },
    startUpTo,
    pump,
    takeLast(keep, canTake) {
      if (queue.length <= keep || !canTake(queue[queue.length - 1]!.request)) return false;
      queue.pop()!.resolve(null);
      return true;
    },
    hasIdleWorker() {
      return queue.length === 0 && !closed && slots.some((slot) => !slot.dead && slot.jobs.length === 0);
    },
    release() {
      releasing = true;
      pump();
    },
    close() {
      closed = true;
      for (const job of queue.splice(0)) job.resolve(null);
      for (const slot of [...slots]) kill(slot);
    },
    get stopped() {
      return closed || broken;
    },
    get started() {
      return slots.length;
    },
  };
}
