import { Button } from "@corvane/ui";
import { Component, type ErrorInfo, type ReactNode } from "react";

/** Props of `ViewErrorBoundary`. */
export interface ViewErrorBoundaryProps {
  /** The small form around one view; without it, the full-screen form around the whole page. */
  inline?: boolean;
  /** What failed, in the inline text "<label> hit a problem." ("This view" by default). */
  label?: string;
  /** A change clears a shown error, so another file or view is tried. */
  resetKey?: string;
  onReset?: () => void;
  children?: ReactNode;
}

interface State {
  error: Error | null;
  resetKey: string | undefined;
}

/** Catches rendering failures of its children and shows them as text, with a way to go on. */
export class ViewErrorBoundary extends Component<ViewErrorBoundaryProps, State> {
  override state: State = { error: null, resetKey: this.props.resetKey };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  static getDerivedStateFromProps(props: ViewErrorBoundaryProps, state: State): Partial<State> | null {
    if (props.resetKey === state.resetKey) return null;
    return { resetKey: props.resetKey, error: null };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error("[corvane] render error", error, info.componentStack);
  }

  private readonly retry = () => {
    this.setState({ error: null });
    this.props.onReset?.();
  };

  override render(): ReactNode {
    const { error } = this.state;
    if (!error) return this.props.children;
    if (this.props.inline) {
      return (
        <div className="cr-view-error" role="alert">
          <p className="cr-view-error__title">{`${this.props.label ?? "This view"} hit a problem.`}</p>
          <p className="cr-view-error__message">{error.message}</p>
          <Button size="sm" onClick={this.retry}>
            Try again
          </Button>
        </div>
      );
    }
    return (
      <div className="cr-fatal" role="alert">
        <h1 className="cr-fatal__title">Something went wrong</h1>
        <p>Corvane hit an unexpected error. Your files are safe: nothing is deleted when this screen appears.</p>
        <pre>{error.message}</pre>
        <div className="cr-fatal__actions">
          <Button variant="primary" onClick={() => window.location.reload()}>
            Reload Corvane
          </Button>
          <Button onClick={() => this.setState({ error: null })}>Try to continue</Button>
        </div>
      </div>
    );
  }
}
