#!/usr/bin/perl
# margins.pl [--worst] JSON...: the bounds that the tests met in a run, from
# the suites' JSON output (--gtest_output=json:FILE): for each, the figure of
# this run, the bound, and how far apart they lie, a line each, in the order of
# the tests. With --worst, over many runs: each bound once, with the figure that
# came nearest it (the least room left, as a part of the bound) and its case. It fails when the files hold no bound, or a
# figure beyond its bound.
use strict;
use warnings;
use JSON::PP;

my $worst = @ARGV && $ARGV[0] eq '--worst' ? shift : '';
die "usage: $0 [--worst] JSON...\n" unless @ARGV;
my ($count, $beyond) = (0, 0);
my (%most, @order);    # --worst: each bound's nearest figure, its bound and its case
for my $path (@ARGV) {
  open(my $fh, '<:raw', $path) or die "$path: $!\n";
  my $report = decode_json(do { local $/; <$fh> });
  for my $suite (@{$report->{testsuites}}) {
    for my $test (@{$suite->{testsuite}}) {
      for my $key (sort grep { /^bound_/ } keys %$test) {
        my ($figure, $bound, $unit) = split / /, $test->{$key}, 3;
        (my $name = $key) =~ s/^bound_//;
        $count++;
        $beyond++ if $figure > $bound;
        if ($worst) {
          push @order, $name unless exists $most{$name};
          # The nearest: the least room left, as a part of the bound.
          my $room = ($bound - $figure) / ($bound || 1);
          $most{$name} = [$figure, $bound, $unit, "$suite->{name}.$test->{name}", $room]
            if !exists $most{$name} || $room < $most{$name}[4];
          next;
        }
        my $apart = $bound - $figure;
        my $times = $figure > 0 ? sprintf(', %.3g times the figure', $bound / $figure) : '';
        printf "%-36s %8d of at most %8d %-8s %8d apart%s  (%s.%s)\n", $name, $figure, $bound,
          $unit, $apart, $times, $suite->{name}, $test->{name};
      }
    }
  }
}
die "no bound in @ARGV\n" if $count == 0;
for my $name (@order) {
  my ($figure, $bound, $unit, $case) = @{$most{$name}}[0 .. 3];
  printf "%-36s worst %8d of at most %8d %-8s %s  (%s)\n", $name, $figure, $bound, $unit,
    $figure > 0 ? sprintf('%.3g times the figure', $bound / $figure) : '', $case;
}
die "$beyond of $count figures lie beyond their bounds\n" if $beyond;
print "$count bounds, each met\n";
