import {
  AlertDialog,
  AlertDialogAction,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
} from "@/components/ui/alert-dialog";
import { baseName } from "@/lib/format";

/** Asks whether to import a file the desktop handed to the application. */
export function OpenedFilePrompt({
  path,
  onCancel,
  onImport,
}: {
  path: string | undefined;
  onCancel: () => void;
  onImport: () => void;
}) {
  return (
    <AlertDialog
      open={path !== undefined}
      onOpenChange={(open) => {
        if (!open) onCancel();
      }}
    >
      <AlertDialogContent>
        <AlertDialogHeader>
          <AlertDialogTitle>Import this file?</AlertDialogTitle>
          <AlertDialogDescription>
            Kestrova was launched with a driver-card file. Import it into the database?
          </AlertDialogDescription>
          <div className="rounded-md bg-muted px-3 py-2 font-mono text-sm break-all" data-testid="prompt-file">
            {path !== undefined ? baseName(path) : ""}
          </div>
        </AlertDialogHeader>
        <AlertDialogFooter>
          <AlertDialogCancel>Cancel</AlertDialogCancel>
          <AlertDialogAction
            onClick={(e) => {
              e.preventDefault();
              onImport();
            }}
          >
            Import
          </AlertDialogAction>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}
