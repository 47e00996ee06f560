import { Component, type ReactNode } from "react";

interface State {
  error: Error | null;
}

/** The full-screen boundary around the whole page: a failure shows its message instead of a blank window. */
export class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  override state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  override componentDidCatch(error: unknown): void {
    console.error("[corvane] ", error);
  }

  override render(): ReactNode {
    if (this.state.error) {
      return (
        <div className="sh-crash" role="alert">
          <h1>Something went wrong</h1>
          <pre>{this.state.error.message}</pre>
        </div>
      );
    }
    return this.props.children;
  }
}
