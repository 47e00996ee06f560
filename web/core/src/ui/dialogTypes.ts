/** Options of a text prompt. */
export interface PromptOptions {
  title: string;
  label?: string;
  placeholder?: string;
  initialValue?: string;
  /** Characters [start, end) selected when the prompt opens; all of the text when absent. */
  selectRange?: readonly [number, number];
  /** Default "OK". */
  confirmLabel?: string;
  /** Answers the error message for a text, or null when it is acceptable. */
  validate?: (text: string) => string | null;
}

/** Options of a confirmation. */
export interface ConfirmOptions {
  title: string;
  message?: string;
  /** Default "OK". */
  confirmLabel?: string;
  /** Default "Cancel". */
  cancelLabel?: string;
  destructive?: boolean;
}

/** One entry of a pick dialog. */
export interface PickItem<T = unknown> {
  label: string;
  description?: string;
  /** An icon name of the UI kit. */
  icon?: string;
  value?: T;
}

/** Options of a pick-from-a-list dialog. */
export interface PickOptions<T = unknown> {
  title: string;
  items: readonly PickItem<T>[];
  /** Default "Type to filter". */
  placeholder?: string;
  /** Default "Nothing matches". */
  emptyText?: string;
}

/** A queued prompt: answers the text exactly as typed, or null when cancelled. */
export interface QueuedPrompt {
  readonly id: number;
  readonly kind: "prompt";
  readonly opts: PromptOptions;
  readonly resolve: (value: string | null) => void;
}

/** A queued confirmation: answers true, or false when cancelled. */
export interface QueuedConfirm {
  readonly id: number;
  readonly kind: "confirm";
  readonly opts: ConfirmOptions;
  readonly resolve: (value: boolean) => void;
}

/** A queued pick: answers the chosen item's value, or null when cancelled. */
export interface QueuedPick {
  readonly id: number;
  readonly kind: "pick";
  readonly opts: PickOptions;
  readonly resolve: (value: unknown) => void;
}

/** One modal dialog waiting in the UI store's queue; the dialog host shows the first. */
export type QueuedDialog = QueuedPrompt | QueuedConfirm | QueuedPick;
