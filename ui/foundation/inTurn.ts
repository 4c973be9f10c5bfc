// Tasks that run one after another: each starts once the one before it has ended, whatever its
// outcome. The turn keeps nothing of a task once it has ended (neither its value nor its failure),
// so a task's result is held only by whoever asked for it.

export type Turn = <T>(task: () => Promise<T>) => Promise<T>;

export function inTurn(): Turn {
  let last: Promise<void> = Promise.resolve();
  return <T>(task: () => Promise<T>): Promise<T> => {
    const run = last.then(task);
    last = run.then(
      () => {},
      () => {},
    );
    return run;
  };
}
