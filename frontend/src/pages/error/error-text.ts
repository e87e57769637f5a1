import { isRouteErrorResponse } from "react-router";

/** The error page's title and body for a failure of a loader or action. */
export function errorText(error: unknown): { title: string; body: string } {
  if (isRouteErrorResponse(error)) {
    const title = `${error.status} ${error.statusText ?? ""}`.trim();
    const body = typeof error.data === "string" ? error.data : JSON.stringify(error.data);
    return { title, body };
  }
  if (error instanceof Error) return { title: "Something went wrong", body: error.message };
  if (error && typeof error === "object" && "message" in error && typeof error.message === "string") {
    return { title: "Something went wrong", body: error.message };
  }
  return { title: "Something went wrong", body: String(error) };
}
