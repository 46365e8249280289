// The interrupt vector table and the BIOS's timer routines.
#include "interrupts.h"

#include "machine.h"

namespace machine {

namespace {

// The BIOS's routine for interrupts it does nothing with, int 1Ch among them: an IRET.
void bios_iret() {}

// The BIOS's int 08h: count the tick and call the user tick vector.
void bios_timer_tick() {
    Interrupts& interrupts = Machine::current().interrupts();
    interrupts.count_tick();
    interrupts.vector(int_user_tick)();
}

} // namespace

Interrupts::Interrupts() {
    vectors_.fill(bios_iret);
    vectors_[int_timer] = bios_timer_tick;
}

void Interrupts::set_vector(uint8_t number, InterruptRoutine routine) {
    vectors_[number] = routine ? routine : bios_iret;
}

void Interrupts::raise_timer() {
    if (in_interrupt_) {
        ++pending_;
        return;
    }
    in_interrupt_ = true;
    pending_ = 1;
    while (pending_ > 0) {
        --pending_;
        vectors_[int_timer]();
    }
    in_interrupt_ = false;
}

} // namespace machine
