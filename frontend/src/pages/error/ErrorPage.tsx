import { useNavigate, useRouteError } from "react-router";
import { AlertTriangle } from "lucide-react";
import { Button } from "@/components/ui/button";
import { usePageTitle } from "@/lib/title";
import { errorText } from "./error-text";

/** Takes the place of the layout (or of the print report) when loading fails. */
export default function ErrorPage() {
  const error = useRouteError();
  const navigate = useNavigate();
  const { title, body } = errorText(error);
  usePageTitle();
  return (
    <div className="flex min-h-full items-center justify-center p-6">
      <div className="w-full max-w-md rounded-xl border bg-card p-6 shadow-sm">
        <div className="mb-3 flex items-center gap-3">
          <div className="flex size-9 items-center justify-center rounded-lg bg-destructive/15 text-destructive">
            <AlertTriangle className="size-5" />
          </div>
          <h1 className="text-xl font-semibold">{title}</h1>
        </div>
        <p className="text-sm break-words whitespace-pre-wrap text-muted-foreground" data-testid="error-body">
          {body}
        </p>
        <Button className="mt-5" onClick={() => navigate("/")} autoFocus>
          Back to drivers
        </Button>
      </div>
    </div>
  );
}
